#!/usr/bin/env bash
# Draws every picture velnorzui ships and copies its font:
#   resources/cursor.png, resources/toolbar/*.png, resources/fonts/Marker Felt.ttf,
#   resources/data/images/*.png (logo, showcase buttons, the local example's pictures)
#   tools/showcase/feeds/<feed>/*.png (the showcase server's picture feeds),
#   proj.linux/icons/hicolor/*/apps/velnorzui.png (the program's icon, after the logo's tunnel).
# Everything is drawn with ImageMagick from vector primitives and Debian fonts, so the
# outputs can be rebuilt at any time: bash tools/resources/make-resources.sh
# The screen documents under resources/data/ are written by hand and are not touched here.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
resources=$root/resources
images=$resources/data/images
feeds=$root/tools/showcase/feeds
icons=$root/proj.linux/icons/hicolor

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
# toolbar_glyph NAME COLOUR: the glyph's drawing commands; COLOUR fills its solid parts.
toolbar_glyph() {
    case $1 in
        back) echo "path 'M 146,96 L 54,96 M 92,54 L 50,96 L 92,138'" ;;
        refresh) echo "path 'M 150,96 A 54,54 0 1,1 114,45' fill $2 polygon 140,60 102,64 124,26" ;;
        home) echo "path 'M 38,100 L 96,44 L 154,100 M 60,82 L 60,152 L 132,152 L 132,82 M 84,152 L 84,114 L 108,114 L 108,152'" ;;
        menu) echo "path 'M 46,58 L 146,58 M 46,96 L 146,96 M 46,134 L 146,134'" ;;
    esac
}

make_toolbar_button() {
    local name=$1 light='rgb(228,230,232)'
    png "$resources/toolbar/$name.png" -size 192x192 xc:none \
        -fill none -stroke "$light" -strokewidth 15 \
        -draw "stroke-linecap round stroke-linejoin round $(toolbar_glyph "$name" "$light")" -resize 48x48
    png "$resources/toolbar/${name}_highlight.png" -size 192x192 xc:none \
        -fill 'rgb(64,156,255)' -stroke 'rgb(160,205,255)' -strokewidth 6 -draw "circle 96,96 96,6" \
        -fill none -stroke white -strokewidth 17 \
        -draw "stroke-linecap round stroke-linejoin round $(toolbar_glyph "$name" white)" -resize 48x48
}

for button in back refresh home menu; do
    make_toolbar_button "$button"
done

# The loading indicator: three quarters of a ring, white so that the program tints it for the bar
# and for the white home screen; the program turns it while a screen loads.
png "$resources/toolbar/loading.png" -size 192x192 xc:none \
    -fill none -stroke white -strokewidth 22 -draw "circle 96,96 96,22" \
    -region 96x96+0+0 -alpha transparent +region \
    -stroke none -fill white -draw "circle 96,22 96,33 circle 22,96 33,96" -resize 48x48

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
# The program's icon: the logo's tunnel of frames on a dark plate, drawn at 600 x 600 and scaled
# down to each size of the icon theme. icons/hicolor/scalable/apps/velnorzui.svg is the same
# drawing, written by hand.
# -----------------------------------------------------------------------------------------------
for size in 48 64 128 256; do
    png "$icons/${size}x${size}/apps/velnorzui.png" -size 600x600 xc:none \
        -fill 'rgb(55,60,75)' -draw "roundrectangle 16,16 584,584 104,104" \
        -fill 'rgb(255,183,77)' -draw "roundrectangle 72,72 528,528 88,88" \
        -fill 'rgb(255,112,67)' -draw "roundrectangle 146,146 454,454 62,62" \
        -fill 'rgb(236,64,122)' -draw "roundrectangle 208,208 392,392 41,41" \
        -fill 'rgb(126,87,194)' -draw "roundrectangle 252,252 348,348 24,24" \
        -fill white -draw "circle 300,300 300,283" \
        -resize "${size}x${size}"
done

# -----------------------------------------------------------------------------------------------
# Jump buttons: rounded plates with a title and a line of small print. The home screen shows its
# three at half size.
# make_button OUT WIDTH HEIGHT TOP_COLOUR BOTTOM_COLOUR TITLE SUBTITLE [selected]
# -----------------------------------------------------------------------------------------------
make_button() {
    local out=$1 width=$2 height=$3 top=$4 bottom=$5 title=$6 subtitle=$7 state=${8:-normal}
    local radius=$((height / 3)) border='rgba(255,255,255,0.0)' title_size=$((height * 44 / 100))
    # Comic Neue Bold is about half as wide as it is tall: shrink long titles to fit the plate.
    local fitting=$(((width - 40) * 100 / (52 * ${#title})))
    [ "$fitting" -lt "$title_size" ] && title_size=$fitting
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

# -----------------------------------------------------------------------------------------------
# The local example's island, at three levels of detail. All three are 1024x1024 so they cover
# the same place on the canvas; each adds what can be seen one zoom step closer. The window of
# the tree house holds the smallest detail, which the example's gliding jump zooms onto.
# -----------------------------------------------------------------------------------------------
island_coarse=(
    -fill 'rgb(143,211,255)' -draw "roundrectangle 12,12 1012,1012 64,64"
    -fill 'rgb(58,123,213)' -draw "roundrectangle 12,540 1012,1012 64,64" -draw "rectangle 12,540 1012,640"
    -fill 'rgb(255,211,77)' -draw "circle 820,190 820,110"
    -fill 'rgb(242,211,138)' -draw "ellipse 470,640 300,90 0,360"
    -fill 'rgb(139,90,43)' -draw "polygon 440,645 462,330 500,330 522,645"
    -fill 'rgb(63,163,77)' -draw "circle 390,320 390,205" -draw "circle 550,300 550,180"
    -draw "circle 470,220 470,95"
)
island_medium=(
    -fill white -draw "ellipse 180,150 80,34 0,360" -draw "ellipse 240,130 60,40 0,360"
    -draw "ellipse 640,110 70,28 0,360"
    -fill 'rgb(200,116,58)' -draw "rectangle 400,335 560,455"
    -fill 'rgb(162,59,42)' -draw "polygon 375,340 480,262 585,340"
    -fill 'rgb(255,233,168)' -draw "rectangle 432,360 508,420"
    -fill 'rgb(110,60,30)' -draw "rectangle 520,385 548,455"
    -stroke 'rgb(110,60,30)' -strokewidth 6 -draw "line 455,455 445,630" -draw "line 490,455 480,630"
    -draw "line 452,500 487,500" -draw "line 449,545 484,545" -draw "line 447,590 482,590"
    -stroke 'rgb(255,255,255)' -strokewidth 5 -fill none
    -draw "path 'M 90,760 q 20,-18 40,0 q 20,18 40,0'" -draw "path 'M 560,880 q 20,-18 40,0 q 20,18 40,0'"
    -draw "path 'M 300,950 q 20,-18 40,0 q 20,18 40,0'" -draw "path 'M 900,930 q 20,-18 40,0 q 20,18 40,0'"
    -stroke none -fill 'rgb(240,240,240)' -draw "polygon 720,720 910,720 875,775 752,775"
    -fill 'rgb(210,60,60)' -draw "rectangle 722,720 908,732"
    -stroke 'rgb(90,60,40)' -strokewidth 6 -draw "line 815,720 815,570" -stroke none
    -fill white -draw "polygon 822,580 822,705 900,705"
    -fill 'rgb(139,90,43)' -draw "rectangle 654,560 662,650"
    -fill 'rgb(222,184,135)' -draw "roundrectangle 590,505 726,570 8,8"
    -font "$title_font" -fill 'rgb(90,60,40)' -pointsize 34 -annotate +603+545 'Welcome'
)
island_fine=(
    -fill 'rgb(130,130,140)' -draw "circle 470,398 470,380"
    -draw "polygon 454,392 456,368 468,384" -draw "polygon 486,392 484,368 472,384"
    -fill 'rgb(120,220,120)' -draw "circle 463,396 463,392" -draw "circle 477,396 477,392"
    -fill 'rgb(255,150,170)' -draw "polygon 467,404 473,404 470,408"
    -fill 'rgb(130,130,140)' -draw "rectangle 440,414 500,420"
    -font "$body_font" -fill 'rgb(90,60,40)' -pointsize 13 -annotate +606+562 'population: one cat'
    -fill 'rgb(255,220,60)' -draw "polygon 815,570 815,594 850,582"
    -fill 'rgb(255,140,60)' -draw "ellipse 210,840 26,12 0,360" -draw "polygon 184,840 168,828 168,852"
    -draw "ellipse 640,960 20,9 0,360" -draw "polygon 620,960 607,951 607,969"
    -fill 'rgb(230,70,50)' -draw "ellipse 300,672 14,9 0,360"
    -stroke 'rgb(230,70,50)' -strokewidth 3 -draw "line 288,666 280,656" -draw "line 312,666 320,656"
    -stroke 'rgb(60,60,70)' -strokewidth 3 -fill none
    -draw "path 'M 300,230 l 12,8 l 12,-8'" -draw "path 'M 340,200 l 10,7 l 10,-7'"
    -stroke none -fill 'rgba(200,240,255,0.85)' -draw "roundrectangle 120,690 180,712 8,8"
    -fill 'rgb(139,90,43)' -draw "rectangle 180,695 190,707"
    -font "$body_font" -fill 'rgb(30,40,70)' -pointsize 12 -annotate +112+730 'you zoomed sixteen times!'
)
png "$images/island_1.png" -size 1024x1024 xc:none "${island_coarse[@]}" \
    -font "$title_font" -fill 'rgb(30,60,120)' -pointsize 44 -annotate +760+990 'detail 1/3'
png "$images/island_2.png" -size 1024x1024 xc:none "${island_coarse[@]}" "${island_medium[@]}" \
    -font "$title_font" -fill 'rgb(30,60,120)' -pointsize 26 -annotate +860+990 'detail 2/3'
png "$images/island_3.png" -size 1024x1024 xc:none "${island_coarse[@]}" "${island_medium[@]}" \
    "${island_fine[@]}" -font "$title_font" -fill 'rgb(30,60,120)' -pointsize 13 -annotate +930+990 'detail 3/3'

# -----------------------------------------------------------------------------------------------
# Picture feeds of the showcase server: friendly animal faces (aww) and captioned cats (lolcats),
# 800x600 each. The server takes a picture's caption from its file name.
# face FUR LIGHT_FUR EARS [EXTRAS...]: prints the draw arguments of one face, centred at 400,340.
#   EARS: pointy, round, long, floppy. EXTRAS: whiskers, stripes, patches, beak, mask, blush.
# -----------------------------------------------------------------------------------------------
face() {
    local fur=$1 light=$2 ears=$3 dark='rgb(50,40,45)' inner='rgb(255,182,193)'
    shift 3
    local extras=" $* "
    case $ears in
        pointy)
            printf '%s\n' -fill "$fur" -draw "polygon 250,250 285,70 395,185" -draw "polygon 550,250 515,70 405,185" \
                -fill "$inner" -draw "polygon 285,215 297,118 360,185" -draw "polygon 515,215 503,118 440,185" ;;
        round)
            printf '%s\n' -fill "$fur" -draw "circle 265,185 265,115" -draw "circle 535,185 535,115" \
                -fill "$inner" -draw "circle 265,185 265,145" -draw "circle 535,185 535,145" ;;
        long)
            printf '%s\n' -fill "$fur" -draw "ellipse 330,130 45,140 0,360" -draw "ellipse 470,130 45,140 0,360" \
                -fill "$inner" -draw "ellipse 330,135 22,110 0,360" -draw "ellipse 470,135 22,110 0,360" ;;
    esac
    printf '%s\n' -fill "$fur" -draw "ellipse 400,345 195,170 0,360"
    if [ "$ears" = floppy ]; then
        printf '%s\n' -fill "$light" -draw "ellipse 225,330 55,125 0,360" -draw "ellipse 575,330 55,125 0,360"
    fi
    [[ $extras == *" stripes "* ]] && printf '%s\n' -fill "$light" \
        -draw "polygon 380,180 420,180 400,250" -draw "polygon 330,190 360,185 350,240" -draw "polygon 470,190 440,185 450,240"
    [[ $extras == *" mask "* ]] && printf '%s\n' -fill "$light" -draw "ellipse 400,405 150,95 0,360"
    [[ $extras == *" patches "* ]] && printf '%s\n' -fill "$dark" \
        -draw "ellipse 325,315 52,40 0,360" -draw "ellipse 475,315 52,40 0,360"
    printf '%s\n' -fill "$light" -draw "ellipse 400,405 95,68 0,360"
    local eye_white=white
    [[ $extras == *" patches "* ]] && eye_white='rgb(250,250,250)'
    printf '%s\n' -fill "$dark" -draw "circle 330,310 330,282" -draw "circle 470,310 470,282" \
        -fill "$eye_white" -draw "circle 340,298 340,288" -draw "circle 480,298 480,288"
    if [[ $extras == *" beak "* ]]; then
        printf '%s\n' -fill 'rgb(255,152,0)' -draw "ellipse 400,400 78,32 0,360" \
            -stroke 'rgb(200,100,0)' -strokewidth 4 -draw "line 330,400 470,400" -stroke none
    else
        printf '%s\n' -fill "$dark" -draw "roundrectangle 378,368 422,392 10,10" \
            -stroke "$dark" -strokewidth 5 -fill none \
            -draw "path 'M 400,390 L 400,410 Q 380,435 358,418 M 400,410 Q 420,435 442,418'" -stroke none
    fi
    [[ $extras == *" blush "* ]] && printf '%s\n' -fill 'rgba(255,120,150,0.45)' \
        -draw "ellipse 285,395 30,17 0,360" -draw "ellipse 515,395 30,17 0,360"
    [[ $extras == *" whiskers "* ]] && printf '%s\n' -stroke "$dark" -strokewidth 3 \
        -draw "line 300,400 190,380" -draw "line 300,412 185,420" -draw "line 500,400 610,380" -draw "line 500,412 615,420" \
        -stroke none
    return 0
}

# picture OUT BACKGROUND DOTS FACE_ARGUMENTS... : writes an 800x600 picture with a face.
picture() {
    local out=$1 background=$2 dots=$3
    shift 3
    local drawing=()
    mapfile -t drawing < <(face "$@")
    png "$out" -size 800x600 "xc:$background" -fill "$dots" \
        -draw "circle 90,90 90,40" -draw "circle 720,110 720,50" -draw "circle 110,520 110,480" \
        -draw "circle 700,500 700,430" -draw "circle 620,300 620,280" -draw "circle 170,300 170,285" \
        "${drawing[@]}"
}

# lolcat OUT BACKGROUND TOP BOTTOM FACE_ARGUMENTS... : a cat picture with the classic captions.
lolcat() {
    local out=$1 background=$2 top=$3 bottom=$4
    shift 4
    picture "$out" "$background" 'rgba(255,255,255,0.35)' "$@"
    "$im" "$out" -font "$caption_font" -pointsize 58 -fill white -stroke black -strokewidth 3 \
        -gravity north -annotate +0+14 "$top" -gravity south -annotate +0+14 "$bottom" \
        -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

aww=$feeds/aww
lolcats=$feeds/lolcats
mkdir -p "$aww" "$lolcats"
picture "$aww/ginger-kitten.png" 'rgb(255,236,179)' 'rgb(255,224,130)' \
    'rgb(255,152,67)' 'rgb(255,224,178)' pointy whiskers stripes blush
picture "$aww/fluffy-puppy.png" 'rgb(200,230,201)' 'rgb(165,214,167)' \
    'rgb(215,170,120)' 'rgb(150,100,60)' floppy blush
picture "$aww/bunny-says-hi.png" 'rgb(225,245,254)' 'rgb(179,229,252)' \
    'rgb(245,245,245)' 'rgb(255,255,255)' long blush
picture "$aww/little-panda.png" 'rgb(220,237,200)' 'rgb(197,225,165)' \
    'rgb(250,250,250)' 'rgb(255,255,255)' round patches blush
picture "$aww/teddy-bear-cub.png" 'rgb(255,224,178)' 'rgb(255,204,128)' \
    'rgb(141,110,99)' 'rgb(215,180,160)' round
picture "$aww/happy-duckling.png" 'rgb(187,222,251)' 'rgb(144,202,249)' \
    'rgb(255,235,59)' 'rgb(255,241,118)' none beak blush
picture "$aww/curious-fox.png" 'rgb(232,245,233)' 'rgb(200,230,201)' \
    'rgb(245,124,0)' 'rgb(255,243,224)' pointy mask
picture "$aww/round-hamster.png" 'rgb(248,187,208)' 'rgb(244,143,177)' \
    'rgb(230,180,120)' 'rgb(255,245,230)' round mask blush whiskers

lolcat "$lolcats/i-can-has-zoom.png" 'rgb(129,212,250)' 'I CAN HAS' 'ZOOM?' \
    'rgb(255,167,38)' 'rgb(255,224,178)' pointy whiskers stripes
lolcat "$lolcats/ceiling-cat-is-watching.png" 'rgb(176,190,197)' 'CEILING CAT' 'IZ WATCHIN U PAN' \
    'rgb(250,250,250)' 'rgb(255,255,255)' pointy whiskers blush
lolcat "$lolcats/im-in-ur-canvas.png" 'rgb(197,225,165)' "IM IN UR CANVAS" 'ZOOMIN UR PIXELS' \
    'rgb(66,66,66)' 'rgb(120,120,120)' pointy whiskers
lolcat "$lolcats/nom-nom-nom.png" 'rgb(255,204,128)' 'NOM NOM NOM' 'NOM' \
    'rgb(158,158,158)' 'rgb(224,224,224)' pointy whiskers stripes blush
lolcat "$lolcats/invisible-glide.png" 'rgb(206,147,216)' 'INVISIBLE GLIDE' 'IZ VERY SMOOTH' \
    'rgb(255,241,224)' 'rgb(121,85,72)' pointy mask whiskers
lolcat "$lolcats/halp.png" 'rgb(239,154,154)' 'ZOOMED IN TOO FAR' 'HALP' \
    'rgb(255,183,77)' 'rgb(255,255,255)' pointy whiskers blush
lolcat "$lolcats/oh-hai.png" 'rgb(128,203,196)' 'OH HAI' 'U HAS A BROWSER?' \
    'rgb(93,64,55)' 'rgb(188,170,164)' pointy whiskers stripes

# -----------------------------------------------------------------------------------------------
# The local example's buttons and the gallery screen's pictures (two levels of detail each, 512x512;
# the close level adds what only shows when zoomed in).
# -----------------------------------------------------------------------------------------------
for state in normal selected; do
    suffix=
    [ "$state" = selected ] && suffix=_selected
    make_button "$images/button_gallery$suffix.png" 320 96 'rgb(66,165,245)' 'rgb(21,101,192)' 'Picture gallery' \
        'opens another screen' "$state"
    make_button "$images/button_labels$suffix.png" 320 96 'rgb(38,166,154)' 'rgb(0,105,92)' 'All about labels' \
        'opens another screen' "$state"
    make_button "$images/button_window$suffix.png" 320 96 'rgb(255,167,38)' 'rgb(239,108,0)' 'Peek in the window' \
        'glides, opens nothing' "$state"
    make_button "$images/button_tiny$suffix.png" 320 96 'rgb(236,64,122)' 'rgb(173,20,87)' 'Find the tiniest label' \
        'glides, opens nothing' "$state"
done

balloon_coarse=(
    -fill 'rgb(255,243,224)' -draw "roundrectangle 6,6 506,506 40,40"
    -fill 'rgb(229,57,53)' -draw "ellipse 256,200 140,160 0,360"
    -fill 'rgb(255,202,40)' -draw "ellipse 256,200 60,160 0,360"
    -stroke 'rgb(120,80,50)' -strokewidth 4 -draw "line 170,320 226,400" -draw "line 342,320 286,400" -stroke none
    -fill 'rgb(141,110,99)' -draw "roundrectangle 222,396 290,450 8,8"
)
balloon_fine=(
    -fill white -draw "ellipse 90,120 40,16 0,360" -draw "ellipse 430,90 34,14 0,360"
    -fill 'rgb(60,60,70)' -draw "circle 244,392 244,384" -draw "circle 268,392 268,384"
    -stroke 'rgb(60,60,70)' -strokewidth 2 -fill none -draw "path 'M 252,391 l 10,-6'" -stroke none
    -font "$body_font" -fill 'rgb(90,60,40)' -pointsize 9 -annotate +229+428 'two friends, one basket'
    -fill 'rgb(183,28,28)' -pointsize 11 -annotate +205+480 'up, up and away'
)
lighthouse_coarse=(
    -fill 'rgb(26,35,126)' -draw "roundrectangle 6,6 506,506 40,40"
    -fill 'rgb(255,241,118)' -draw "circle 400,100 400,70"
    -fill 'rgb(21,101,192)' -draw "rectangle 6,400 506,470" -draw "roundrectangle 6,420 506,506 40,40"
    -fill 'rgb(120,144,156)' -draw "polygon 120,420 390,420 340,380 170,380"
    -fill 'rgb(250,250,250)' -draw "polygon 210,380 300,380 285,150 225,150"
    -fill 'rgb(229,57,53)' -draw "polygon 214,320 296,320 291,260 219,260" -draw "polygon 222,200 288,200 285,150 225,150"
    -fill 'rgb(255,235,59)' -draw "rectangle 228,112 282,150"
    -fill 'rgb(229,57,53)' -draw "polygon 220,112 290,112 255,80"
    -fill 'rgba(255,238,88,0.55)' -draw "polygon 282,118 506,60 506,200" -draw "polygon 228,118 6,70 6,190"
)
lighthouse_fine=(
    -fill white -draw "circle 60,60 60,58" -draw "circle 140,40 140,38" -draw "circle 330,50 330,48"
    -draw "circle 460,200 460,198" -draw "circle 90,250 90,248"
    -fill 'rgb(80,60,50)' -draw "rectangle 246,350 264,380"
    -fill 'rgb(255,213,79)' -draw "rectangle 249,235 261,250"
    -font "$body_font" -fill white -pointsize 10 -annotate +168+405 'keeper: please wipe your feet'
)
snail_coarse=(
    -fill 'rgb(232,245,233)' -draw "roundrectangle 6,6 506,506 40,40"
    -fill 'rgb(102,187,106)' -draw "rectangle 6,380 506,420" -draw "roundrectangle 6,390 506,506 40,40"
    -fill 'rgb(255,204,128)' -draw "path 'M 110,380 L 420,380 Q 460,380 450,330 L 440,290 Q 430,270 410,290 L 400,330 Q 380,350 300,350 L 110,350 Z'"
    -fill 'rgb(161,136,127)' -draw "circle 240,250 240,120"
    -fill none -stroke 'rgb(93,64,55)' -strokewidth 12
    -draw "path 'M 220,250 A 20,20 0 1,1 260,250 A 40,40 0 1,1 180,250 A 60,60 0 1,1 300,250 A 80,80 0 1,1 140,250'"
    -stroke 'rgb(255,204,128)' -strokewidth 6 -draw "line 430,285 420,230" -draw "line 445,290 455,235" -stroke none
    -fill 'rgb(60,60,70)' -draw "circle 420,228 420,220" -draw "circle 455,233 455,225"
)
snail_fine=(
    -fill 'rgb(255,255,255)' -draw "circle 418,226 418,223" -draw "circle 453,231 453,228"
    -fill 'rgb(244,143,177)' -draw "circle 80,370 80,362" -draw "circle 470,372 470,364"
    -fill 'rgb(255,235,59)' -draw "circle 80,370 80,367" -draw "circle 470,372 470,369"
    -font "$body_font" -fill 'rgb(56,142,60)' -pointsize 10 -annotate +150+470 'top speed: one zoom level per hour'
)
png "$images/balloon_1.png" -size 512x512 xc:none "${balloon_coarse[@]}"
png "$images/balloon_2.png" -size 512x512 xc:none "${balloon_coarse[@]}" "${balloon_fine[@]}"
png "$images/lighthouse_1.png" -size 512x512 xc:none "${lighthouse_coarse[@]}"
png "$images/lighthouse_2.png" -size 512x512 xc:none "${lighthouse_coarse[@]}" "${lighthouse_fine[@]}"
png "$images/snail_1.png" -size 512x512 xc:none "${snail_coarse[@]}"
png "$images/snail_2.png" -size 512x512 xc:none "${snail_coarse[@]}" "${snail_fine[@]}"
