// The host-link export; its contract is written in qovdll/QOVDLL.h.
#pragma once

extern "C" int QOVDataProcPos(const char* hostAddress, int port, const char* request, char* answer);
