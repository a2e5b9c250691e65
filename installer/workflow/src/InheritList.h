#pragma once

#include <windows.h>

#include <vector>

// A process attribute list naming the only handles a new process inherits
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST). The handles must be inheritable and
// must stay open, and the array must stay in place, until the process has
// been created.
class InheritList {
public:
    InheritList(HANDLE* handles, size_t bytes);
    ~InheritList();

    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;

    // For STARTUPINFOEXW::lpAttributeList; none when the list could not be made.
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};
