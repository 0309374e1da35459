#!/usr/bin/env bash
# Draws every picture velnorzui ships and copies its font:
#   resources/cursor.png, resources/toolbar/*.png, resources/fonts/Marker Felt.ttf,
#   resources/data/images/*.png (logo, showcase buttons, the local example's pictures)
#   tools/showcase/feeds/<feed>/*.png (the showcase server's picture feeds).
# Everything is drawn with ImageMagick from vector primitives and Debian fonts, so the
# outputs can be rebuilt at any time: bash tools/resources/make-resources.sh
# The screen documents under resources/data/ are written by hand and are not touched here.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
resources=$root/resources
images=$resources/data/images
feeds=$root/tools/showcase/feeds

im=convert
[ -x /usr/bin/convert ] && im=/usr/bin/convert

title_font=/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf
body_font=/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf
caption_font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
label_font=/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf
label_font_licence=/usr/share/doc/fonts-humor-sans/copyright
for font in "$title_font" "$body_font" "$caption_font" "$label_font"; do
    [ -f "$font" ] || { echo "make-resources: missing $font (run scripts/install-deps.sh)" >&2; exit 1; }
done

# png OUT ARGS...: runs convert with ARGS and writes OUT as 32-bit PNG without time stamps or other
# metadata, so a picture that did not change stays byte-identical.
png() {
    local out=$1
    shift
    mkdir -p "$(dirname "$out")"
    "$im" "$@" -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

# -----------------------------------------------------------------------------------------------
# Toolbar buttons: light glyphs on transparent ground for the dark bar (60, 63, 65); the pressed
# variant puts the glyph on a bright blue disc. Drawn at 4x and scaled down for smooth edges.
# -----------------------------------------------------------------------------------------------
toolbar_glyph() {
    case $1 in
        back) echo "path 'M 146,96 L 54,96 M 92,54 L 50,96 L 92,138'" ;;
        refresh) echo "path 'M 150,96 A 54,54 0 1,1 122,49' path 'M 96,34 L 146,38 L 126,80'" ;;
        home) echo "path 'M 38,100 L 96,44 L 154,100 M 60,82 L 60,152 L 132,152 L 132,82 M 84,152 L 84,114 L 108,114 L 108,152'" ;;
        menu) echo "path 'M 46,58 L 146,58 M 46,96 L 146,96 M 46,134 L 146,134'" ;;
    esac
}

make_toolbar_button() {
    local name=$1 glyph
    glyph=$(toolbar_glyph "$name")
    png "$resources/toolbar/$name.png" -size 192x192 xc:none \
        -fill none -stroke 'rgb(228,230,232)' -strokewidth 15 \
        -draw "stroke-linecap round stroke-linejoin round $glyph" -resize 48x48
    png "$resources/toolbar/${name}_highlight.png" -size 192x192 xc:none \
        -fill 'rgb(64,156,255)' -stroke 'rgb(160,205,255)' -strokewidth 6 -draw "circle 96,96 96,6" \
        -fill none -stroke white -strokewidth 17 \
        -draw "stroke-linecap round stroke-linejoin round $glyph" -resize 48x48
}

for button in back refresh home menu; do
    make_toolbar_button "$button"
done

# -----------------------------------------------------------------------------------------------
# Mouse pointer. The program centres the pointer sprite on the mouse point, so the arrow's tip
# sits exactly at the centre of the 48x48 picture and the arrow points up and left from there.
# -----------------------------------------------------------------------------------------------
png "$resources/cursor.png" -size 192x192 xc:none \
    -fill 'rgb(24,24,28)' -stroke white -strokewidth 9 \
    -draw "stroke-linejoin round polygon 96,96 96,178 115,160 131,191 149,183 134,152 160,152" \
    -resize 48x48

# -----------------------------------------------------------------------------------------------
# Logo for the white home screen: a tunnel of nested frames (zooming in) beside the name.
# -----------------------------------------------------------------------------------------------
png "$images/logo.png" -size 440x150 xc:none \
    -fill 'rgb(255,183,77)' -draw "roundrectangle 8,8 142,142 26,26" \
    -fill 'rgb(255,112,67)' -draw "roundrectangle 30,30 120,120 18,18" \
    -fill 'rgb(236,64,122)' -draw "roundrectangle 48,48 102,102 12,12" \
    -fill 'rgb(126,87,194)' -draw "roundrectangle 61,61 89,89 7,7" \
    -fill white -draw "circle 75,75 75,70" \
    -font "$title_font" -fill 'rgb(55,60,75)' -pointsize 66 -annotate +160+84 'velnorzui' \
    -font "$body_font" -fill 'rgb(130,135,150)' -pointsize 23 -annotate +164+120 'zoom into everything'

# -----------------------------------------------------------------------------------------------
# Jump buttons: rounded plates with a title and a line of small print. The home screen shows its
# three at half size.
# make_button OUT WIDTH HEIGHT TOP_COLOUR BOTTOM_COLOUR TITLE SUBTITLE [selected]
# -----------------------------------------------------------------------------------------------
make_button() {
    local out=$1 width=$2 height=$3 top=$4 bottom=$5 title=$6 subtitle=$7 state=${8:-normal}
    local radius=$((height / 3)) border='rgba(255,255,255,0.0)' title_size=$((height * 44 / 100))
    [ "$state" = selected ] && border='rgb(255,255,255)'
    png "$out" -size "${width}x${height}" "gradient:$top-$bottom" \
        \( -size "${width}x${height}" xc:black -fill white \
           -draw "roundrectangle 3,3 $((width - 4)),$((height - 4)) $radius,$radius" \) \
        -alpha off -compose CopyOpacity -composite -compose Over \
        -fill none -stroke "$border" -strokewidth 5 \
        -draw "roundrectangle 4,4 $((width - 5)),$((height - 5)) $radius,$radius" \
        -stroke none -fill 'rgba(0,0,0,0.25)' -font "$title_font" -pointsize "$title_size" \
        -gravity center -annotate "+2-$((height / 9 - 3))" "$title" \
        -fill white -annotate "+0-$((height / 9))" "$title" \
        -font "$body_font" -pointsize $((height * 17 / 100)) -fill 'rgba(255,255,255,0.9)' \
        -annotate "+0+$((height * 3 / 10))" "$subtitle"
}

make_button "$images/showcase.png" 360 110 'rgb(102,187,106)' 'rgb(46,125,50)' 'Local example' \
    'a screen shipped with velnorzui'
make_button "$images/r_aww.png" 360 110 'rgb(255,167,38)' 'rgb(230,81,0)' 'r/aww' \
    'fetched from the showcase server'
make_button "$images/r_lolcats.png" 360 110 'rgb(171,71,188)' 'rgb(106,27,154)' 'r/lolcats' \
    'fetched from the showcase server'

# -----------------------------------------------------------------------------------------------
# The label font. Every text on a screen is drawn in "fonts/Marker Felt.ttf"; the file is Humor
# Sans, a hand-lettered TrueType face under the SIL Open Font License, copied from Debian's
# fonts-humor-sans together with its licence.
# -----------------------------------------------------------------------------------------------
mkdir -p "$resources/fonts"
cp "$label_font" "$resources/fonts/Marker Felt.ttf"
{
    echo "resources/fonts/Marker Felt.ttf is Humor Sans 1.0, a hand-lettered TrueType font,"
    echo "copied unchanged from the Debian package fonts-humor-sans (Humor-Sans.ttf) and kept under"
    echo "the file name the program loads. Its copyright and licence, as Debian ships them:"
    echo
    cat "$label_font_licence"
} >"$resources/fonts/LICENSE-Marker-Felt.txt"
