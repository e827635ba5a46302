/*
 * Replaces the two tool-bar extension icons with SVG files from the resources and leaves every
 * other standard icon to the proxied style.
 */
#include "ui/linnet_style.h"

#include "resources/image_lists.h"

namespace linnet {

LinnetStyle::LinnetStyle() { InitResources(); }

QIcon LinnetStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                const QWidget* widget) const {
  switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
      return QIcon(QStringLiteral(":/icons/toolbar-extension-h.svg"));
    case SP_ToolBarVerticalExtensionButton:
      return QIcon(QStringLiteral(":/icons/toolbar-extension-v.svg"));
    default:
      // Only this branch uses the option and the widget; the two SVG icons do not depend on them.
      return QProxyStyle::standardIcon(icon, option, widget);
  }
}

}  // namespace linnet
