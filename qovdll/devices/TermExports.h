// The payment terminal's exports; qovdll/QOVDLL.h describes them.
#pragma once
#include "qovdll/hostlink/LinkBytes.h"

QOV_EXPORT int K7700_AuthReq(int port, char* request, char* response);
QOV_EXPORT int ZIZODIVO_AuthReq(int port, char* request, char* response);
