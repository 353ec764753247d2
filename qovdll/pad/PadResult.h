// Result codes of the pad exports: CARVIO_PinNormalNoDialog and the four dialog exports, whose
// dialog ends with one of them in m_nResult.
#pragma once

namespace qov::pad {

constexpr int kPadOk = 0, kPadTimeout = -1, kPadFault = -2, kPadPortFailed = -3, kPadCancelled = -4,
              kPadNoData = -5, kPadSignNotStored = -6;

}  // namespace qov::pad
