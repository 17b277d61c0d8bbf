#include "app/app_context.h"

#include "common/log.h"

#include <QFile>

namespace lumora {

AppContext::AppContext() = default;
AppContext::~AppContext() = default;

void AppContext::openSampleScript()
{
    QFile sample(QStringLiteral(":/sample/sample_script.json"));
    QString content;
    if (sample.open(QIODevice::ReadOnly))
        content = QString::fromUtf8(sample.readAll());
    else
        log::warn(QStringLiteral("Init"), QStringLiteral("The sample screenplay is missing; opening an empty script"));
    m_scriptStore.setActiveScript(QStringLiteral("script-sample"), content, std::nullopt);
}

} // namespace lumora
