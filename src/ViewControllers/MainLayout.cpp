#include "MainLayout.h"

#include "InstallationViewController.h"
#include "LicenseAgreementViewController.h"
#include "SetupSSLViewController.h"

#include <QtGlobal>
#include <functional>
#include <map>

namespace MainLayout {
namespace {

using Factory = std::function<std::unique_ptr<BaseViewController>()>;

template <typename Page> Factory factory() {
    return [] { return std::make_unique<Page>(); };
}

const std::map<QString, Factory>& scenes() {
    static const std::map<QString, Factory> table = {
        {QStringLiteral("LicenseAgreementViewController"),
         factory<LicenseAgreementViewController>()},
        {QStringLiteral("InstallationViewController"), factory<InstallationViewController>()},
        {QStringLiteral("SetupSSLViewController"), factory<SetupSSLViewController>()},
    };
    return table;
}

} // namespace

std::unique_ptr<BaseViewController> instantiateControllerWithIdentifier(const QString& identifier) {
    const auto found = scenes().find(identifier);
    if (found == scenes().end()) {
        qWarning("The layout Main has no scene \"%s\"", qPrintable(identifier));
        return nullptr;
    }
    return found->second();
}

} // namespace MainLayout
