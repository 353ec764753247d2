#include "vouchterm/StartUp.h"

#include "platform/qt/fontconfiguration.h"
#include "platform/qt/translation.h"

namespace qov::vouchterm {

int RunVouchterm(int& argc, char** argv,
                 const std::function<void(QApplication& app, TfmMain& form)>& shown) {
  // The form's first text would wait for fontconfig's own set-up, a third of which reads files
  // nothing here uses; the same configuration is read without them before Qt asks for it.
  qov::platform::SetUpFontConfiguration();
  // The web page's engine, loaded later from its module, shares the application's GL contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  qov::platform::LoadQtKoreanTranslation(app);
  TfmMain fmMain;
  fmMain.show();
  if (shown) shown(app, fmMain);
  return app.exec();
}

}  // namespace qov::vouchterm
