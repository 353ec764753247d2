// Qt's own texts (standard buttons, file dialogs, their errors) in Korean, as the Korean system
// the programs were written for shows them.
#pragma once

class QCoreApplication;

namespace qov::platform {

// Installs Qt's Korean translation (qtbase_ko from Qt's translations folder) into app, once per
// application object; call it from app's thread. False when the translation is not installed:
// Qt's texts then stay English and nothing else changes.
bool LoadQtKoreanTranslation(QCoreApplication& app);

}  // namespace qov::platform
