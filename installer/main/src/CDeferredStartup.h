#pragma once

#include <thread>

// The start-up steps that the window's first frame need not wait for:
// loading the system DLLs of the preload list, where the DLL search is
// already restricted to the system folder (loading them first would guard
// nothing), and libcurl's process-wide set-up. Silent mode runs them at once,
// in start-up's order (Run); window mode starts them on a thread of their own
// once the first frame is painted (Start). A transfer started meanwhile
// waits inside libcurl, whose set-up holds a lock that every new transfer
// handle takes. Finish waits for the thread, so that libcurl's clean-up
// never overlaps its set-up.
class CDeferredStartup {
public:
    explicit CDeferredStartup(bool loadSystemDlls);
    ~CDeferredStartup();

    CDeferredStartup(const CDeferredStartup&) = delete;
    CDeferredStartup& operator=(const CDeferredStartup&) = delete;

    void Run();
    // Once; later calls do nothing.
    void Start();
    void Finish();

private:
    void Work();

    const bool loadSystemDlls_;
    bool started_ = false;
    std::thread thread_;
};
