#pragma once

#include <QProxyStyle>

// The platform style with the tool bars' extension arrows drawn from the
// program's own SVG icons. The style's stock arrows are PNG files, and reading
// the first PNG loads every image-format plugin, which cost the window a
// noticeable part of its start-up. Owned by the application object.
namespace linnet {

class LinnetStyle : public QProxyStyle {
 public:
  LinnetStyle();

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace linnet
