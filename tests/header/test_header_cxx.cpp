// QOVDLL.h in one C++ unit with the library's own declarations of its exports: a prototype of
// the header that differs from the library's in any type is a compile error (two declarations
// of one C function), and the unit is built with every warning an error.
#include "qovdll/QOVDLL.h"
#include "qovdll/devices/RdxExports.h"
#include "qovdll/devices/TermExports.h"
#include "qovdll/hostlink/CardCrypt.h"
#include "qovdll/hostlink/HostExchange.h"
#include "qovdll/pad/PadExports.h"
#include "qovdll/pad/carvio.h"
