/*
 * Pushes scene rows for one account from several threads at once and checks that the newest
 * local_modified_at wins wherever they collide. Each thread records what it sent and what the
 * server answered in its own Outcome; the main thread judges these after joining. A second round
 * of threads then pulls the account, and the stored rows are compared with winners computed by the
 * same modifiedAt formula that produced the pushes. Throughput is printed and recorded, but no
 * limit is set on it.
 */
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "backend_env.h"

namespace lumora::test::backend {
namespace {

constexpr int kClients = 4;
constexpr int kRowsPerClient = 2000;
constexpr int kSharedRows = kRowsPerClient / 2;  // every client also writes these same ids
constexpr int kBatch = 50;

// What a client sent for one row, kept to be compared with the server's verdict on it.
struct Sent {
    std::string id;
    std::int64_t modified;
};

// Four devices of one account push 2,000 scene rows each in batches of 50, all at once: half
// their own, half ids that all four write with different local_modified_at. Then each pulls.
TEST(Load, FourClientsPushConcurrentlyThenPullAndEveryConflictFollowsLocalModifiedAt) {
    Api setupApi;
    const Account account = signUp(setupApi);
    // Prefixes the ids of this run, which keeps them apart from other data and lets the checks
    // below recognise shared rows by their start.
    const std::string run = uniqueId("load");
    const std::string projectId = run + "-project";
    const std::string scriptId = run + "-script";
    const std::int64_t base = nowMs();
    upsert(setupApi, account, "projects", json::array({projectRow(projectId, account.userId, base)}));
    upsert(setupApi, account, "scripts", json::array({scriptRow(scriptId, projectId, base)}));

    auto sharedId = [&](int i) { return run + "-shared-" + std::to_string(i); };
    // Distinct for the four clients at every shared id; the newest is the one the server must keep.
    auto modifiedAt = [&](int client, int i) { return base + 1000 + i * kClients + (client + i) % kClients; };

    // sent[k] and results[k] belong to the same row, so the two vectors must grow together.
    struct Outcome {
        std::vector<Sent> sent;
        std::vector<json> results;
        int failedCalls = 0;
        std::string firstFailure;
    };
    // Sized before the threads start: each thread writes only to its own element, which needs no
    // lock as long as the vector is not resized.
    std::vector<Outcome> outcomes(kClients);
    const auto pushStart = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            Api api;
            json rows = json::array();
            for (int i = 0; i < kRowsPerClient - kSharedRows; ++i)
                rows.push_back(sceneRow(run + "-c" + std::to_string(c) + "-" + std::to_string(i), scriptId,
                                        modifiedAt(c, i), i));
            for (int i = 0; i < kSharedRows; ++i) {
                json row = sceneRow(sharedId(i), scriptId, modifiedAt(c, i), i);
                // Names the writer, so the pull can tell that the stored title came from the same
                // client as the winning time.
                row["title"] = "from client " + std::to_string(c);
                rows.push_back(row);
            }
            // Fixed seeds that differ per client: the shared ids arrive in a different order from
            // each, and a client's order does not depend on chance.
            std::mt19937 order(static_cast<unsigned>(c + 1));
            std::shuffle(rows.begin(), rows.end(), order);
            Outcome &out = outcomes[static_cast<std::size_t>(c)];
            // 2,000 rows in steps of 50 make 40 calls per client. The min() keeps the last batch
            // in range should the sizes stop dividing evenly.
            for (std::size_t at = 0; at < rows.size(); at += kBatch) {
                json batch(rows.begin() + static_cast<std::ptrdiff_t>(at),
                           rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), at + kBatch)));
                const Reply reply = rpc(api, account, "bulk_upsert_with_conflict_resolution",
                                        {{"p_table_name", "scenes"}, {"p_data", batch}});
                if (reply.status != 200) {
                    // Keeps the text of the first failure only. The batch is then left out of both
                    // vectors, so they stay aligned and the size check after the join reports the
                    // gap.
                    if (out.failedCalls++ == 0)
                        out.firstFailure = std::to_string(reply.status) + " " + reply.raw;
                    continue;
                }
                for (std::size_t k = 0; k < batch.size(); ++k) {
                    out.sent.push_back({batch[k]["id"], batch[k]["local_modified_at"]});
                    out.results.push_back(reply.body["results"][k]);
                }
            }
        });
    }
    for (auto &t : clients)
        t.join();
    const double pushSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pushStart).count();

    std::map<std::string, int> conflicts;
    for (const Outcome &out : outcomes) {
        EXPECT_EQ(out.failedCalls, 0) << out.firstFailure;
        ASSERT_EQ(out.sent.size(), static_cast<std::size_t>(kRowsPerClient));
        for (std::size_t k = 0; k < out.sent.size(); ++k) {
            const json &result = out.results[k];
            EXPECT_EQ(result["id"], out.sent[k].id);
            const std::string status = result["status"];
            if (status == "conflict") {
                ++conflicts[out.sent[k].id];
                // Strictly greater, because no two clients share a time for the same id; a tie
                // reported as a conflict would be wrong.
                EXPECT_GT(result["server_modified_at"].get<std::int64_t>(), out.sent[k].modified);
            } else {
                EXPECT_EQ(status, "updated") << result.dump();
            }
        }
    }
    // How many ids see a conflict depends on how the threads interleave, so only their kind is
    // checked. rfind with position 0 tests for a prefix.
    for (const auto &[id, count] : conflicts)
        EXPECT_EQ(id.rfind(run + "-shared-", 0), 0u) << "own rows never conflict: " << id;

    const auto pullStart = std::chrono::steady_clock::now();
    std::vector<json> pulled(kClients);
    clients.clear();
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            Api api;
            pulled[static_cast<std::size_t>(c)] = pull(api, account);
        });
    for (auto &t : clients)
        t.join();
    const double pullSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pullStart).count();

    // 4 * 1000 own rows plus 1000 shared ones, each stored once: 5000.
    const std::size_t expectedRows = kClients * (kRowsPerClient - kSharedRows) + kSharedRows;
    for (const json &answer : pulled) {
        std::set<std::string> ids;
        for (const auto &row : answer["scenes"]) {
            ids.insert(row["id"].get<std::string>());
            const std::string id = row["id"];
            if (id.rfind(run + "-shared-", 0) != 0)
                continue;
            // The index is the number after the last dash, so an id ending in "-shared-17" gives
            // 17.
            const int i = std::stoi(id.substr(id.rfind('-') + 1));
            int winner = 0;
            for (int c = 1; c < kClients; ++c)
                if (modifiedAt(c, i) > modifiedAt(winner, i))
                    winner = c;
            EXPECT_EQ(row["local_modified_at"], modifiedAt(winner, i)) << id;
            EXPECT_EQ(row["title"], "from client " + std::to_string(winner)) << id;
        }
        // Both counts are needed: one row lost and another doubled would leave the size at 5000
        // but the set at 4999.
        EXPECT_EQ(answer["scenes"].size(), expectedRows) << "rows lost or duplicated";
        EXPECT_EQ(ids.size(), expectedRows);
    }

    const double pushed = kClients * kRowsPerClient;
    std::cout << "[ load ] pushed " << pushed << " rows (" << kClients << " clients, batches of " << kBatch << ") in "
              << pushSeconds << " s: " << static_cast<long>(pushed / pushSeconds) << " rows/s; "
              << conflicts.size() << " shared ids saw conflicts; " << kClients << " pulls of " << expectedRows
              << " rows in " << pullSeconds << " s: " << static_cast<long>(kClients * expectedRows / pullSeconds)
              << " rows/s" << std::endl;
    ::testing::Test::RecordProperty("push_rows_per_second", static_cast<int>(pushed / pushSeconds));
}

}  // namespace
}  // namespace lumora::test::backend
