// The exports' one mark: C linkage and default visibility (the version script made from
// QOVDLL.def still decides what leaves the library).
#pragma once

#define QOV_EXPORT extern "C" __attribute__((visibility("default")))
