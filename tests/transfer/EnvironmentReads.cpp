/*
 * Defines getenv and secure_getenv in the test program; each records the call and forwards it to
 * the next definition, found with dlsym(RTLD_NEXT). Watch points the record list at a cleared
 * static vector, sets the thread to skip and turns recording on. Stop turns it off and copies the
 * records out under the mutex.
 */
#include "tests/transfer/EnvironmentReads.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace testing_support {
namespace {

using GetenvFunction = char* (*)(const char*);

std::atomic<bool> g_watching{false};
// A default std::thread::id matches no thread, so a watch with it records every thread.
std::thread::id g_owner;
std::mutex g_mutex;
std::vector<EnvironmentReads::Read>* g_reads = nullptr; // guarded by g_mutex
// Set while this thread records: the recording itself may read the
// environment (dladdr, allocation), which is not recorded again.
thread_local bool t_recording = false;

GetenvFunction Next(const char* name) {
    return reinterpret_cast<GetenvFunction>(::dlsym(RTLD_NEXT, name));
}

// Reads while no watch is on, reads on the owner thread and reads made by the recording itself are
// skipped.
void Record(const char* name, const void* caller) {
    if (!g_watching.load(std::memory_order_acquire) || t_recording ||
        std::this_thread::get_id() == g_owner)
        return;
    t_recording = true;
    Dl_info info{};
    // dladdr names the shared object that holds the caller's address; "(unknown)" when it finds
    // none.
    const std::string file =
        ::dladdr(caller, &info) && info.dli_fname ? info.dli_fname : "(unknown)";
    {
        const std::lock_guard lock(g_mutex);
        if (g_reads)
            g_reads->push_back({name ? name : "", file});
    }
    t_recording = false;
}

} // namespace

void EnvironmentReads::Watch(std::thread::id owner) {
    const std::lock_guard lock(g_mutex);
    // One vector for all watches, cleared at each start.
    static std::vector<Read> reads;
    reads.clear();
    g_reads = &reads;
    g_owner = owner;
    g_watching.store(true, std::memory_order_release);
}

std::vector<EnvironmentReads::Read> EnvironmentReads::Stop() {
    g_watching.store(false, std::memory_order_release);
    const std::lock_guard lock(g_mutex);
    std::vector<Read> reads = g_reads ? *g_reads : std::vector<Read>();
    g_reads = nullptr;
    return reads;
}

} // namespace testing_support

extern "C" char* getenv(const char* name) {
    // The static is resolved once, on the first call, and its initialisation is thread-safe.
    static const testing_support::GetenvFunction real = testing_support::Next("getenv");
    testing_support::Record(name, __builtin_return_address(0));
    return real(name);
}

extern "C" char* secure_getenv(const char* name) {
    static const testing_support::GetenvFunction real = testing_support::Next("secure_getenv");
    testing_support::Record(name, __builtin_return_address(0));
    return real(name);
}
