// How each kind of handle of sg_handle.h is closed.
#include "sg_handle.h"

#include "sg_win.h"

static_assert(sizeof(HANDLE) == sizeof(void*), "HANDLE is a pointer");

void KernelHandleTraits::Close(Handle h) { CloseHandle(h); }
void FindHandleTraits::Close(Handle h) { FindClose(h); }
void RegKeyTraits::Close(Handle h) { RegCloseKey(h); }
void LocalBufferTraits::Close(Handle h) { LocalFree(h); }
