// The host link's export; its contract is written in qovdll/QOVDLL.h.
#pragma once
#include "qovdll/core/Export.h"

QOV_EXPORT int QOVDataProcPos(const char* hostAddress, int port, const char* request, char* answer);
