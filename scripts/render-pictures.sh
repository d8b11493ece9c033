#!/usr/bin/env bash
# Renders resources/*.svg to the PNG pictures under resources/pictures/ (at 1x and 2x for
# scaled desktops). Needs qt6-svg-dev; the program itself does not.
set -euo pipefail
cd "$(dirname "$0")/../resources"
tool=$(mktemp -d)/render_pictures
g++ -std=c++17 -fPIC render_pictures.cpp -o "$tool" $(pkg-config --cflags --libs Qt6Svg Qt6Gui)
render() { # drawing name width height opaque|clear
    QT_QPA_PLATFORM=offscreen "$tool" "$1.svg" "pictures/$2.png" "$3" "$4" "$5"
    QT_QPA_PLATFORM=offscreen "$tool" "$1.svg" "pictures/$2@2x.png" $(($3 * 2)) $(($4 * 2)) "$5"
}
render key key 48 25 clear
render noentry noentry 41 41 clear
render goldkey goldkey 57 41 clear
render about about 256 256 opaque
render zvelta zvelta 64 64 clear
