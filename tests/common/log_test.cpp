/*
 * Checks that log captures nest: a line logged from the main thread or a worker reaches both
 * captures alive at that moment, and an empty tag leaves out the brackets.
 */
#include "common/log.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace lumora;

TEST(Log, LinesCarryTheBracketedTagAndAreCapturedFromAnyThread)
{
    LogCapture outer;
    {
        LogCapture inner;
        log::info(QStringLiteral("DB Service"), QStringLiteral("Opened"));
        QThread* t = QThread::create([] { log::warn(QStringLiteral("Sync"), QStringLiteral("from a worker")); });
        t->start();
        t->wait();
        delete t;
        log::error(QString(), QStringLiteral("Failed to load editor content: x"));
        EXPECT_EQ(inner.lines(), QStringList({"[DB Service] Opened", "[Sync] from a worker",
                                              "Failed to load editor content: x"}));
    }
    log::info(QStringLiteral("Init"), QStringLiteral("after"));
    EXPECT_EQ(outer.count(QStringLiteral("[Init] after")), 1);
    // Three lines from the inner scope plus "[Init] after" make four.
    EXPECT_EQ(outer.lines().size(), 4);
}
