// The payment terminal's exports; their contract is written in qovdll/QOVDLL.h.
#pragma once
#include "qovdll/core/Export.h"

QOV_EXPORT int K7700_AuthReq(int port, char* request, char* response);
QOV_EXPORT int ZIZODIVO_AuthReq(int port, char* request, char* response);
