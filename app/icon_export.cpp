// Build helper: writes the program's icon images as PNG files for the desktop's
// icon theme. Usage: tarvex-icon-export LARGE.png SMALL.png
#include <QImage>

#include <cstdio>

namespace {
#include "app/icons/tarvex_16.xpm"
#include "app/icons/tarvex_32.xpm"
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: tarvex-icon-export LARGE.png SMALL.png\n", stderr);
        return 2;
    }
    if (!QImage(tarvex_32_xpm).save(QString::fromLocal8Bit(argv[1]), "PNG") ||
        !QImage(tarvex_16_xpm).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fputs("tarvex-icon-export: cannot write the icon images\n", stderr);
        return 1;
    }
    return 0;
}
