/*
 * Runs a function on a thread of its own with a chosen stack size and waits for it to finish. The
 * job record sits on the caller's stack and carries the function in and the result out. Failures
 * before the thread runs and failures inside the function end up as different statuses.
 */
#include "shell/config_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace lumora {

namespace {

// The join keeps this record alive for as long as the thread uses it; build is borrowed, not
// owned.
struct ThreadJob {
    const std::function<AppConfig()>* build = nullptr;
    ConfigBuildResult result;
};

// Catches everything, because an exception leaving a thread's start function would end the
// process.
void* runJob(void* raw)
{
    auto* job = static_cast<ThreadJob*>(raw);
    try {
        job->result.config = (*job->build)();
        // Set after the assignment: if build throws, config stays empty and the status becomes
        // BuildFailed.
        job->result.status = ConfigBuildResult::Status::Built;
    } catch (const std::exception& e) {
        job->result.status = ConfigBuildResult::Status::BuildFailed;
        job->result.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        job->result.status = ConfigBuildResult::Status::BuildFailed;
        job->result.error = QStringLiteral("unknown error");
    }
    return nullptr;
}

// The pthread calls return their error code instead of setting errno, so it is passed in.
ConfigBuildResult threadNotCreated(int code)
{
    ConfigBuildResult r;
    r.status = ConfigBuildResult::Status::ThreadNotCreated;
    r.error = QString::fromLocal8Bit(std::strerror(code));
    return r;
}

} // namespace

// pthread rather than QThread: QThread::start() only logs when creation fails, and the caller must
// be able to tell "no thread" apart from "the build failed".
ConfigBuildResult buildConfigOnDedicatedThread(const std::function<AppConfig()>& build, std::size_t stackSize)
{
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return threadNotCreated(rc);
    // Fails for a size the system does not accept, such as one below its minimum.
    if (int rc = pthread_attr_setstacksize(&attr, stackSize); rc != 0) {
        pthread_attr_destroy(&attr);
        return threadNotCreated(rc);
    }
    ThreadJob job;
    job.build = &build;
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, &runJob, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return threadNotCreated(rc);
    if (int joined = pthread_join(thread, nullptr); joined != 0) {
        ConfigBuildResult r;
        r.status = ConfigBuildResult::Status::BuildFailed;
        r.error = QString::fromLocal8Bit(std::strerror(joined));
        return r;
    }
    return std::move(job.result);
}

} // namespace lumora
