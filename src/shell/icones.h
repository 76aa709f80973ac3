// The program's pictures, drawn at run time so that no image files travel with the program.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tracora {

// The program's icon: the window and the tray.
QIcon IconePrograma();
// The same icon with a red mark: the tray shows it while the last transfer failed.
QIcon IconeFalha();

// The maker's logo beside "Desenvolvido por" (25 x 23).
QPixmap LogoOstrel();

}  // namespace tracora
