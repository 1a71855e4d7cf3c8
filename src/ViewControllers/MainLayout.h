#pragma once

#include <QString>
#include <memory>

class BaseViewController;

// The layout "Main": the scenes by identifier, each made by its page class from its form.
namespace MainLayout {

std::unique_ptr<BaseViewController> instantiateControllerWithIdentifier(const QString& identifier);

} // namespace MainLayout
