/*
 * Builds a one-entry process attribute list naming the handles a new process may inherit, and
 * keeps its storage in a vector.
 */
#include "InheritList.h"

InheritList::InheritList(HANDLE* handles, size_t bytes)
{
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, bytes, nullptr, nullptr)) {
        ::DeleteProcThreadAttributeList(list);
        return;
    }
    list_ = list;
}

InheritList::~InheritList()
{
    if (list_) ::DeleteProcThreadAttributeList(list_);
}
