# Judging the updater's screen from screenshots of its window (source this file).
# Screen places (406 x 156 content): icon (20, 15, 64, 64); language box and progress bar
# (20, 76, 366, 20); buttons at the right place (286, 116, 100, 20) and the left place
# (176, 116, 100, 20); background (234, 234, 234). Needs ImageMagick (import, convert, compare).

# judge_shot WINDOW FILE: the window's content as a PNG.
judge_shot()
{
    # Bounded: a shot that the X server does not answer fails (the caller looks again) rather than
    # holding the test until its time limit.
    timeout 20 import -window "$1" "$2" 2>/dev/null
}

# judge_parts FILE: one line "icon bar box right left fill", each the share (0..1) of an area's
# pixels that look like that part: yellow in the icon's square; the bar's nearly black corner;
# white inside the language box; not background in each button place; and the progress fill (the
# grey gradient or the white percentage, not the nearly black empty part) along the bar's row 80.
judge_parts()
{
    local size
    size=$(identify -format '%w' "$1" 2>/dev/null) || return 1
    convert "$1" -depth 8 rgb:- 2>/dev/null | od -An -v -tu1 -w3 | awk -v width="$size" '
        function inside(x, y, ax, ay, aw, ah) { return x >= ax && x < ax + aw && y >= ay && y < ay + ah }
        function count(name, hit) { total[name]++; if (hit) hits[name]++ }
        {
            p = NR - 1; x = p % width; y = int(p / width); r = $1; g = $2; b = $3
            if (inside(x, y, 20, 15, 64, 64))  count("icon", r > 180 && g > 128 && b < 100)
            if (inside(x, y, 20, 76, 2, 2))    count("bar", r < 40 && g < 40 && b < 40)
            if (inside(x, y, 300, 81, 60, 10)) count("box", r > 247 && g > 247 && b > 247)
            if (inside(x, y, 286, 116, 100, 20)) count("right", r < 229 || r > 239)
            if (inside(x, y, 176, 116, 100, 20)) count("left", r < 229 || r > 239)
            if (inside(x, y, 22, 80, 362, 1))  count("fill", r > 50)
        }
        END {
            split("icon bar box right left fill", names, " ")
            for (i = 1; i <= 6; i++) printf "%s%.3f", (i > 1 ? " " : ""), (total[names[i]] ? hits[names[i]] / total[names[i]] : 0)
            print ""
        }'
}

# judge_screen FILE: the screen that shows, by its parts: language, ready, updating, complete,
# icon-screen (not connected, error or update-file error: the icon and one button), or unknown.
# Prints "SCREEN FILL" (FILL: the progress bar's filled share, 0 unless updating).
judge_screen()
{
    judge_parts "$1" | awk '{
        icon = $1 >= 0.2; bar = $2 >= 0.9; box = $3 >= 0.9; right = $4 >= 0.3; left = $5 >= 0.3
        if (bar)                                  s = "updating"
        else if (box)                             s = "language"
        else if (icon && right && ! left)         s = "icon-screen"
        else if (icon)                            s = "unknown"
        else if (right && left)                   s = "ready"
        else if (right)                           s = "complete"
        else                                      s = "unknown"
        print s, (bar ? $6 : 0)
    }'
}

# judge_differs FILE REFERENCE: the number of pixels that differ by more than a little.
judge_differs()
{
    compare -fuzz 8% -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'
}

# judge_near FILE REFERENCE: the pictures differ in fewer than 200 pixels.
judge_near()
{
    local differ
    differ=$(judge_differs "$1" "$2")
    [ -n "$differ" ] && [ "$differ" -lt 200 ]
}

# judge_halve FILE OUT: FILE, a shot drawn at a scale of 2, halved to the gallery's size into OUT
# (each pixel the mean of the four it came from).
judge_halve()
{
    convert "$1" -filter Box -resize 50% "$2"
}

# judge_differs_softened FILE REFERENCE [DRAW]: the pixels of FILE that differ from REFERENCE once
# both are softened by a blur of one pixel (text drawn at twice the size and halved is shaded unlike
# text drawn at its size; a word out of its place, or another text, still differs in a thousand
# pixels), DRAW (an ImageMagick -draw) applied to both first.
judge_differs_softened()
{
    convert "$1" -fill black -draw "${3:-point 0,0}" -blur 0x1 "$1.soft.png" &&
        convert "$2" -fill black -draw "${3:-point 0,0}" -blur 0x1 "$1.soft-reference.png" &&
        compare -fuzz 15% -metric AE "$1.soft.png" "$1.soft-reference.png" null: 2>&1 | awk '{ print int($1) }'
}

# judge_references GALLERY DIR SCREEN...: the gallery program draws its pictures into DIR (its
# output in DIR.log); succeeds when the English picture of each SCREEN is there.
judge_references()
{
    local gallery=$1 dir=$2 screen
    shift 2
    "$gallery" "$dir" >"$dir.log" 2>&1
    for screen in "$@"; do
        [ -s "$dir/en-$screen.png" ] || return 1
    done
}

# judge_now WINDOW FILE: shoots the window into FILE and prints the screen that shows (the first
# word of judge_screen), or "unknown" when no shot could be taken.
judge_now()
{
    if judge_shot "$1" "$2"; then judge_screen "$2" | cut -d' ' -f1; else echo unknown; fi
}

# judge_follow: when $judge_window_class is set, $window becomes the visible window of that X class
# as it is now, and judge_follow succeeds. A program's window can be replaced (under Wine while the
# program starts, by the toolkit when it switches to the native title bar): a shot of the old one
# fails, and the waits below then look the window up again this way.
judge_window_class=""
judge_follow()
{
    [ -n "$judge_window_class" ] || return 1
    local current
    current=$(xdotool search --onlyvisible --classname "^$judge_window_class\$" 2>/dev/null | head -1)
    [ -n "$current" ] && window=$current
}

# judge_wait WINDOW FILE SCREEN [TENTHS]: shoots the window into FILE every 0.1 s until SCREEN
# shows, at most TENTHS times (default 150). The screens seen on the way are added to $judge_seen.
judge_seen=""
judge_wait()
{
    local shot_window=$1 i now
    for i in $(seq "${4:-150}"); do
        if judge_shot "$shot_window" "$2"; then
            now=$(judge_screen "$2" | cut -d' ' -f1)
        else
            now=unknown
            judge_follow && shot_window=$window
        fi
        [[ " $judge_seen " == *" $now "* ]] || judge_seen="$judge_seen $now"
        [ "$now" = "$3" ] && return 0
        sleep 0.1
    done
    return 1
}

# judge_stays WINDOW FILE SCREEN TENTHS: SCREEN shows in every shot, one each 0.1 s, TENTHS times.
judge_stays()
{
    local i
    for i in $(seq "$4"); do
        [ "$(judge_now "$1" "$2")" = "$3" ] || return 1
        sleep 0.1
    done
}

# judge_after_ok WINDOW FILE: waits (10 s at most) for the language screen, presses OK, waits
# (10 s at most) for the next screen, keeps its shot in FILE and prints what it is ("none" when no
# shot was judged).
judge_after_ok()
{
    local window=$1 file=$2 i now=""
    judge_wait "$window" "$file" language 100 || true
    xdotool mousemove --window "$window" 336 126 click 1
    for i in $(seq 100); do
        judge_shot "$window" "$file" && now=$(judge_screen "$file" | cut -d' ' -f1)
        [ "${now:-language}" != language ] && break
        sleep 0.1
    done
    echo "${now:-none}"
}

# judge_rings FILE: "right left", the share (0..1) of each button place's pixels in the focus
# ring's colour (AlineButton::focusRingColour, 0x1A5FB4, give or take antialiasing).
judge_rings()
{
    local size
    size=$(identify -format '%w' "$1" 2>/dev/null) || return 1
    convert "$1" -depth 8 rgb:- 2>/dev/null | od -An -v -tu1 -w3 | awk -v width="$size" '
        function inside(x, y, ax, ay, aw, ah) { return x >= ax && x < ax + aw && y >= ay && y < ay + ah }
        function ring(r, g, b) { return r < 70 && g > 55 && g < 135 && b > 140 }
        {
            p = NR - 1; x = p % width; y = int(p / width)
            if (inside(x, y, 286, 116, 100, 20)) { n["right"]++; if (ring($1, $2, $3)) hit["right"]++ }
            if (inside(x, y, 176, 116, 100, 20)) { n["left"]++; if (ring($1, $2, $3)) hit["left"]++ }
        }
        END { printf "%.3f %.3f\n", hit["right"] / n["right"], hit["left"] / n["left"] }'
}

# judge_ring_at FILE PLACE: the focus ring shows at PLACE (right, left or none) and nowhere else.
judge_ring_at()
{
    local right left
    read -r right left < <(judge_rings "$1")
    case $2 in
        right) awk -v r="$right" -v l="$left" 'BEGIN { exit !(r > 0.05 && l == 0) }' ;;
        left)  awk -v r="$right" -v l="$left" 'BEGIN { exit !(l > 0.05 && r == 0) }' ;;
        none)  awk -v r="$right" -v l="$left" 'BEGIN { exit !(r == 0 && l == 0) }' ;;
    esac
}

# judge_differs_beside_buttons FILE REFERENCE: as judge_differs, the two button places left out
# (where the focus ring may show).
judge_differs_beside_buttons()
{
    convert "$1" -fill black -draw 'rectangle 176,116 385,135' "$1.masked.png" &&
        convert "$2" -fill black -draw 'rectangle 176,116 385,135' "$1.reference.png" &&
        judge_differs "$1.masked.png" "$1.reference.png"
}

# judge_near_beside_buttons FILE REFERENCE: as judge_near, the two button places left out.
judge_near_beside_buttons()
{
    local differ
    differ=$(judge_differs_beside_buttons "$1" "$2")
    [ -n "$differ" ] && [ "$differ" -lt 200 ]
}
