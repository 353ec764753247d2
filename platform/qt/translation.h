// Qt's own texts (the buttons of its boxes and dialogs) in Korean.
#pragma once

class QCoreApplication;

namespace qov::platform {

// Loads Qt's Korean translation (qtbase_ko from Qt's translations folder) and installs it on
// app; it goes with app. False when the translation is not there (Qt's texts stay English).
bool LoadQtKoreanTranslation(QCoreApplication& app);

}  // namespace qov::platform
