#include "platform/qt/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace qov::platform {

namespace {
constexpr char kTranslatorName[] = "qov_qtbase_ko";
}

bool LoadQtKoreanTranslation(QCoreApplication& app) {
  const QString name = QString::fromLatin1(kTranslatorName);
  // A second call (the library's dialog thread in a program that already loaded it) adds nothing.
  if (app.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly) != nullptr) return true;
  auto* translator = new QTranslator(&app);
  translator->setObjectName(name);
  if (!translator->load(QStringLiteral("qtbase_ko"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace qov::platform
