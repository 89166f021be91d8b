#!/usr/bin/env bash
# Remakes the pictures of the looks and of every parameter from the built-in clip, with
# vivor_render, and the pages that show them:
#   docs/looks.md        a contact sheet of each look in looks/, and for each look that
#                        needs a person (Scope "Person") one of a real clip, opencv-doc's
#                        Megamind.avi, an unkeyed picture the look finds the person in
#   docs/parameters.md   per parameter one line and a strip of labelled tiles at telling
#                        values (every option of an option parameter), each strip at a
#                        frame where its parameter shows
#   docs/gallery/*.png   the pictures
#   docs/gallery/tiles.txt  the strips' layout, for tests/gallery/check-tiles.py (every two
#                        tiles of a strip differ visibly unless the page says why not)
#   host/Thumbnail.pam   the thumbnail the module shows in a host's effect browser (a
#                        frame of the look in looks/shatter.json), embedded at build time
#
#   scripts/gallery.sh [--tiny] [--out FOLDER] [--render PATH]
#
# --tiny renders at 64 x 36 (the looks' sheets with a few frames; the strips at their own
# frames, so that the test command can check them too: its proof that the script still
# works); --out writes everything under FOLDER (FOLDER/docs/..., FOLDER/host/...)
# instead of the source tree (--tiny needs it, so that the pictures of the source tree stay
# as they are); --render names the vivor_render to use (default: build/'s, else
# build-test/'s, else build/ is built). Needs ffmpeg, python3, the DejaVu fonts and opencv-doc.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root"
render=""
size=192x108
frames=30
sheet_frames=4
while [ $# -gt 0 ]; do
  case "$1" in
    --tiny) size=64x36 frames=6 ;;
    --out) out="$2"; shift ;;
    --render) render="$2"; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "gallery.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
width=${size%x*} height=${size#*x}
if [ "$size" = 64x36 ] && [ "$out" = "$root" ]; then
  echo "gallery.sh: --tiny writes into a scratch folder only: add --out FOLDER" >&2
  exit 2
fi

if [ -z "$render" ]; then
  if [ ! -x "$root/build/tools/vivor_render" ] && [ -x "$root/build-test/tools/vivor_render" ]; then
    render="$root/build-test/tools/vivor_render"
  else
    if [ ! -x "$root/build/tools/vivor_render" ]; then
      cmake --preset linux-release >/dev/null
      cmake --build --preset linux-release -j"${JOBS:-2}" --target vivor_render VivorERA
    fi
    render="$root/build/tools/vivor_render"
  fi
fi
command -v ffmpeg >/dev/null || { echo "gallery.sh: ffmpeg is needed (Debian package ffmpeg)" >&2; exit 1; }

gallery="$out/docs/gallery"
mkdir -p "$gallery" "$out/host"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

# [SECTION] Looks
# The real clip at its own shape (720 x 528), so that it fills the frame. From 6 s on,
# where the figure moves most.
real_clip=/usr/share/doc/opencv-doc/examples/data/Megamind.avi
[ -f "$real_clip" ] || { echo "gallery.sh: $real_clip is missing (Debian package opencv-doc)" >&2; exit 1; }
real_size=240x176 real_start=6 real_frames=120
[ "$size" = 64x36 ] && real_size=60x44 real_frames=6
looks_md="$work/looks.md"
cat >"$looks_md" <<'EOF'
# Looks to start from

Each file in `looks/` is a look: every parameter's value by name, as `vivor_live` saves
it ("Save look"). Load one with "Load look" in `vivor_live`, `vivor_live --look FILE`, or
`vivor_render --look FILE` (a `--set` value wins over the look). The packages ship them
in their `looks/` folder; in a host, set the same values by hand.

The sheets show frames of the built-in clip (a keyed figure walking) rendered with each
look by `vivor_render`; `bash scripts/gallery.sh` remakes them all. The looks that need a
person (shatter, sparks, water, sand) take Mask Source "Person (auto)": on a keyed picture
such as the built-in clip its alpha wins, so they render there as with "Alpha
(VexaAlpha)"; on a picture without a key the segmentation network finds the person. Their
second sheet shows frames of an ordinary clip with no key, `Megamind.avi` from Debian's
opencv-doc package (/usr/share/doc/opencv-doc/examples/data/; `scripts/setup.sh` installs
it), at its own shape. The debris is born where the person's outline moves fast; pieces
that fly behind the person show over the room behind them. On this clip, whose figures
mostly talk and turn their heads, it is lighter than on the built-in clip, and sand's
grains (a pixel or two each at this size) are few (the figures are in
[docs/person-mask.md](person-mask.md)).

EOF
describe_look() {
  case "$1" in
    shatter) echo "The dancer breaking into glassy fragments that tumble, hit the body and bounce on the floor." ;;
    sparks) echo "Hot sparks fly off the moving outline in an orange tint; the scan line burns brighter." ;;
    water) echo "Drops of water run off the body and splash on the floor, in a cool blue." ;;
    sand) echo "The figure sheds sand and dust that drifts down and settles, in a warm amber." ;;
    studio-relief) echo "A studio-lit 3D relief of the person with the HUD's own volume shading; no debris." ;;
    motion-reveal) echo "Only what moves shows: the still parts of the picture fade out, moving ones leave a trail." ;;
    glitch-storm) echo "Glitch bands, boxes and scan line at full strength and four times the rate, with a loose, swinging inertia." ;;
    calm) echo "A quiet, slow HUD: no glitches, few boxes, a faint scan line, a tight smooth edge." ;;
    *) echo "A look." ;;
  esac
}
for look in "$root"/looks/*.json; do
  name=$(basename "$look" .json)
  "$render" --quiet -y --size "$size" --frames "$frames" --look "$look" \
    --sheet "$gallery/look-$name.png" --sheet-frames "$sheet_frames" --background "#202326"
  {
    echo "## $name"
    echo
    echo "$(describe_look "$name") (\`looks/$name.json\`)"
    echo
    echo "![$name: $sheet_frames frames of the built-in clip](gallery/look-$name.png)"
    echo
  } >>"$looks_md"
  if grep -q '"Scope": "Person"' "$look"; then
    "$render" --quiet -y --size "$real_size" --start "$real_start" --frames "$real_frames" --look "$look" \
      --sheet "$gallery/look-$name-real.png" --sheet-frames "$sheet_frames" --background "#202326" -- "$real_clip"
    {
      echo "![$name: $sheet_frames frames of Megamind.avi, a clip without a key](gallery/look-$name-real.png)"
      echo
    } >>"$looks_md"
  fi
done

# [SECTION] Thumbnail: a frame of the built-in clip with a look, 160 x 90 (opaque; a
# tiny run makes it at its own size so that the build can still read it)
thumb_size=160x90
[ "$size" = 64x36 ] && thumb_size=64x36
rm -rf "$work/frames"
mkdir -p "$work/frames"
"$render" --quiet --size "$thumb_size" --frames 18 --look "$root/looks/shatter.json" -o "$work/frames/f_%04d.png"
ffmpeg -v error -y -f lavfi -i "color=c=0x101215:s=$thumb_size" -i "$(ls "$work"/frames/f_*.png | tail -n 1)" \
  -filter_complex "[0:v][1:v]overlay=format=auto,format=rgba" -frames:v 1 -c:v pam -f image2 "$work/thumbnail.pam"
cp "$work/thumbnail.pam" "$out/host/Thumbnail.pam"
ffmpeg -v error -y -i "$work/thumbnail.pam" "$gallery/thumbnail.png"

# [SECTION] Parameters
# The HUD draws only where its input is opaque: on the keyed clip that is the figure
# alone, too little of the frame to show the boxes, the tears and the scan line. Those
# strips show the clip laid over an opaque stage of vertical light bars (whose edges the
# tears visibly shift), as a real clip is opaque; what happens on and near the figure
# (the key, the reveal, the debris) is shown in close-ups of the keyed clip.
stage_clip="$work/stage/f_%04d.png"
mkdir -p "$work/keyed" "$work/stage"
"$render" --quiet --size "$size" --frames 90 --set Mix=0 --set Inertia=0 -o "$work/keyed/f_%04d.png"
ffmpeg -v error -y -f lavfi \
  -i "color=c=gray:s=$size:r=30,format=gray,geq=lum='(60+110*(0.5+0.5*cos(2*PI*X/(W/6))))*(1.15-0.55*Y/H)',format=rgb24" \
  -framerate 30 -i "$work/keyed/f_%04d.png" \
  -filter_complex "[0:v][1:v]overlay=format=auto:shortest=1,format=rgb24" -start_number 1 "$stage_clip"

# The centre column of the figure in frame <frame> of the keyed clip (its alpha's
# bounding box), in pixels of the clip's size.
figure_x() { # figure_x <frame>
  ffmpeg -v error -i "$(printf "$work/keyed/f_%04d.png" "$1")" -f rawvideo -pix_fmt gray -vf alphaextract - |
    python3 -c 'import sys
w = int(sys.argv[1]); data = sys.stdin.buffer.read()
xs = [i % w for i, a in enumerate(data) if a > 16]
print((min(xs) + max(xs)) // 2 if xs else w // 2)' "$width"
}

# One tile: frame <frame> of a render with these arguments, over the dark grey. A
# "stage" tile is the HUD over the stage clip; a "figure" tile a close-up of the keyed
# clip, rendered at twice the size and cut to the half of the frame's width around the
# figure, for what happens on and near the figure only (the key, the reveal, debris).
tile() { # tile <output.png> <clip: stage|figure> <frame> <vivor_render arguments...>
  local target=$1 clip=$2 frame=$3
  shift 3
  local input=() render_size=$size crop=null
  [ "$clip" = stage ] && input=(--fps 30 "$stage_clip")
  if [ "$clip" = figure ]; then
    render_size=$((width * 2))x$((height * 2))
    local x=$(( $(figure_x "$frame") * 2 - width / 2 ))
    [ "$x" -lt 0 ] && x=0
    [ "$x" -gt "$width" ] && x=$width
    crop="crop=$width:$((height * 2)):$x:0"
  fi
  rm -rf "$work/frames"
  mkdir -p "$work/frames"
  "$render" --quiet --size "$render_size" --frames "$frame" "$@" -o "$work/frames/f_%04d.png" "${input[@]}"
  ffmpeg -v error -y -f lavfi -i "color=c=0x202326:s=$render_size" -i "$(ls "$work"/frames/f_*.png | tail -n 1)" \
    -filter_complex "[0:v][1:v]overlay=format=auto,$crop,format=rgb24" -frames:v 1 "$target"
}

# Under every tile a band with its value; rows of four tiles (a short last row padded).
# docs/gallery/tiles.txt records the layout for tests/gallery/check-tiles.py.
band=$(( height * 16 / 108 ))
[ "$band" -lt 12 ] && band=12
font_size=$(( band * 11 / 16 ))
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || { echo "gallery.sh: the font $font is needed (Debian package fonts-dejavu-core)" >&2; exit 1; }
labelled() { # labelled <output.png> <tile.png> <tile height> <label>
  printf '%s' "$4" >"$work/label.txt"
  ffmpeg -v error -y -i "$2" -filter_complex \
    "[0:v]pad=iw:ih+$band:0:0:color=0x202326,drawtext=fontfile=$font:textfile=$work/label.txt:expansion=none:fontsize=$font_size:fontcolor=0xd8dde3:x=(w-text_w)/2:y=$3+($band-text_h)/2" \
    -frames:v 1 "$1"
}
strip() { # strip <output.png> <tile height> <labelled tile.png...>
  local target=$1 tile_height=$2
  shift 2
  local n=$# cols=$(($# < 4 ? $# : 4)) inputs=() filter="" i
  for picture in "$@"; do inputs+=(-i "$picture"); done
  local rows=$(((n + 3) / 4)) row_list=""
  for ((r = 0; r < rows; r++)); do
    local k=$((n - r * 4 < 4 ? n - r * 4 : 4)) labels=""
    for ((i = r * 4; i < r * 4 + k; i++)); do labels+="[$i:v]"; done
    if [ "$k" -eq 1 ]; then filter+="${labels}null[row$r];"; else filter+="${labels}hstack=inputs=$k[row$r];"; fi
    filter+="[row$r]pad=$((width * cols)):$((tile_height + band)):0:0:color=0x202326[padded$r];"
    row_list+="[padded$r]"
  done
  if [ "$rows" -eq 1 ]; then filter+="${row_list}null,format=rgb24"; else filter+="${row_list}vstack=inputs=$rows,format=rgb24"; fi
  ffmpeg -v error -y "${inputs[@]}" -filter_complex "$filter" -frames:v 1 "$target"
}

# name | what it does | base settings | values | frame shown | clip | pairs alike by design
# [| rules: a paragraph after the values, \n between its lines]
# Base settings make the parameter visible: debris needs the keyed person (Scope
# "Person") and a material; the luma key needs its mask source. The frame is one where
# the parameter shows: the boxes and tears change at each tick (once a second at Rate 1),
# so a frame after the first tick shows Rate; trails, debris and inertia need time to
# build. Pairs alike by design are "a/b:why" or "any two of a, b, c:why", separated by
# ";"; docs/parameters.md gives each with its reason.
debris_base="Scope=Person;Material=Fragment;Debris=0.9"
motion_base="Motion Mode=Motion"
parameters=(
  "Hue|The tint's hue around the colour wheel; the tint's brightness follows the picture's.||0;0.25;0.5;0.75|45|stage|"
  "Boxes|How many outlined boxes and progress bars sit on the picture (a new random layout every tick).||0;0.5;1|45|stage|0/0.5:a box is a thin outline, so the six boxes of 0.5 change under 5 % of the pixels, plainly as they show;0.5/1:the six boxes more of 1 likewise change under 5 % of the pixels"
  "Scan|Strength of the scan line sweeping up every 4 s and of the interlace darkening of every other row.||0;0.33;0.67;1|45|stage|"
  "Glitch|How many of the 45 horizontal bands tear sideways at each tick.|Rate=3|0;0.5;1|65|stage|"
  "Rate|Ticks per second of the boxes and glitches, 0 (frozen) to 6: each tick a new layout.|Boxes=1;Glitch=1|0;1;3;6|45|stage|"
  "Volume 3D|The HUD's own volume shading of the tinted picture.||0;0.5;1|45|figure|"
  "Mix|From the original picture (0) to the full HUD (1).||0;0.33;0.67;1|45|stage|"
  "Motion Mode|\"Motion\" shows only what moves (still parts fade), \"No Motion\" the whole picture.||No Motion;Motion|30|figure|"
  "Motion|How much of the motion-only reveal is applied, with Motion Mode on \"Motion\".|$motion_base|0;0.33;0.67;1|30|figure|"
  "Motion Sens|How small a movement counts as motion for the reveal.|$motion_base|0;0.5;1|60|stage|"
  "Motion Decay|How long the reveal's trail of earlier motion lasts (0 to 0.99).|$motion_base|0;0.8;0.95;0.99|30|figure|"
  "Studio 3D|A studio-lit relief of the person laid over the effect.||0;0.33;0.67;1|30|figure|"
  "Debris|How many pieces break off the moving outline (up to 96); needs a Material and Scope \"Person\".|Scope=Person;Material=Fragment|0;0.5;1|30|figure|"
  "Collide|How hard pieces hit the moving body: above 0 they bounce off it and grip it more the higher the value, and bounce off the frame's sides as their material bounces (the sides and the floor are on at any value above 0); at 0 they pass through the body, the sides and the floor.|$debris_base|0;0.5;1|30|figure|"
  "Ground|A switch for the floor at the bottom of the frame, not a strength: above 0.5 the pieces that come down land on it, bounce as their material bounces, slide and lie flat; at 0.5 and below there is no floor and they fall out of the frame. Values on one side of 0.5 all act alike. The floor needs Collide above 0; pieces that rise or float (Gas Fire, Light, the lightest Fragments) never reach it.|Scope=Person;Material=Solid;Debris=1|0;0.5;1|60|figure|0/0.5:Ground is a switch: at 0.5 and below there is no floor, so the pieces fall out of the frame alike"
  "Material|What the pieces are made of, each with its own physics and shape (\"Auto\" is \"Fragment\" for this effect).|Scope=Person;Debris=1|None;Auto;Fragment;Solid;Leaf Paper;Water;Viscous;Gas Fire;Light;Sparks;Sand Dust;Digital|20|figure|any two of None, Water, Light, Sparks, Sand Dust, Digital:drops, points of light, sparks, grains and bits are a few pixels each at this size, so these tiles differ in under 5 % of their pixels, plainly as they show;Auto/Fragment:\"Auto\" is \"Fragment\" for this effect"
  "Edge Smooth|Temporal smoothing of the key's edge: less flicker along the outline.|Scope=Person|0;1|30|figure|"
  "Inertia|How far the whole effect lags and overshoots with the body's movement (0 to 2).||0;1;2|45|figure|"
  "Scope|\"Person\": the effect and the debris follow the keyed person; \"Full Frame\": the whole picture is the person.||Full Frame;Person|30|figure|"
  "Mask Source|Where the person mask comes from: the input's alpha, a key on its brightness, or the person found in the picture by a small neural network on the GPU (\"Person (auto)\").|Scope=Person|Alpha (VexaAlpha);Luma Key;Person (auto)|45|figure|Alpha (VexaAlpha)/Person (auto):the built-in clip is keyed, so its alpha wins over the network|\"Person (auto)\" runs MediaPipe's selfie segmentation network on every frame, so that a camera picture, a phone clip or stock footage without a key has a person:\n\n- The network runs on every fourth picture, its passes spread over four frames so that each frame pays a quarter of it; the matte it finds is shown, fitted to each frame's own colour edges, until the next is found. On a moving person the mask therefore lags by 3 to 6 frames (4.4 on average, measured on a photo sliding 8 pixels a frame; 50 to 100 ms at 60 frames per second), less at the edges where the colours guide it. A still person is not affected.\n\n- Several people: every person the network finds is the person (a small, distant or turned figure may be found only in part).\n- No person: the mask is empty; no debris is born and the relief and the body physics have no body. Close-ups of objects against a plain background (fruit, a toy, a building against the sky) are sometimes taken for a person.\n- A picture with its own alpha: where the input is keyed, its alpha wins over the network, so one look serves keyed and unkeyed input alike. The picture counts as keyed when 2 % of it or more has an alpha below 0.5 inside the box around its opaque part (from 0.5 % the alpha blends in); an opaque picture, one with a few stray transparent pixels, and an opaque picture inside transparent bars or borders (a picture fitted into a frame of another shape, or placed on a larger transparent layer) use the network; a picture with nothing opaque counts as keyed (decided on the picture the network runs on, so it follows a change of keying with the same lag). The built-in clip is keyed: in its strip below, Person (auto) shows the alpha.\n- Pictures of 3:2 and wider use the network's landscape model, the others its general one.\n- Where the network cannot run (a model that does not read, a GPU that cannot make it), \"Person (auto)\" is \"Alpha (VexaAlpha)\", and the reason is written once to the debugger output.\n- Scope \"Full Frame\" still makes the whole picture the person.\n- The network, where it comes from, its licence and how well it finds people on sample pictures and clips, measured: [person-mask.md](person-mask.md)."
  "Luma Key|With Mask Source \"Luma Key\": the brightness below which the picture is not the person.|Scope=Person;Mask Source=Luma Key|0;0.45;0.9|60|figure|"
  "Render Scale|The size the effect is drawn at before it is scaled to the output (\"Auto\" reduces only very large outputs).||Auto;Full;75%;50%|30|figure|Auto/Full:\"Auto\" draws at full size unless the output is very large"
)
parameters_md="$work/parameters.md"
tiles_txt="$work/tiles.txt"
cat >"$parameters_md" <<EOF
# What each parameter does

One line per parameter and a strip of tiles of the built-in clip at telling values, left
to right as listed and labelled with their value (rendered by \`vivor_render\` at $size;
the other parameters at their defaults unless the line names a setting that makes this
one show). Each strip shows the one frame its line names, where the parameter plainly
shows. The HUD draws only where its input is opaque, which on the keyed clip is the
figure alone: strips "over the stage" show the clip laid over an opaque stage of light
bars, as a real clip is opaque; strips "a close-up of the figure" show the keyed clip
rendered at twice the size and cut to the half of the frame around the figure. Two tiles
of one strip differ in at least 5 % of their pixels (by more than 8 of 255), unless the
line says why they are alike
(\`tests/gallery/check-tiles.py\` checks it). \`bash scripts/gallery.sh\` remakes them.

EOF
{
  echo "# The parameter strips of docs/parameters.md, for tests/gallery/check-tiles.py:"
  echo "# file|tile width x height|label band under each tile|values, in rows of four"
} >"$tiles_txt"
for entry in "${parameters[@]}"; do
  IFS='|' read -r name what base values frame clip alike rules <<<"$entry"
  slug=$(echo "$name" | tr 'A-Z ' 'a-z-')
  base_args=()
  if [ -n "$base" ]; then
    IFS=';' read -ra settings <<<"$base"
    for setting in "${settings[@]}"; do base_args+=(--set "$setting"); done
  fi
  IFS=';' read -ra each <<<"$values"
  pictures=()
  tile_height=$height
  [ "$clip" = figure ] && tile_height=$((height * 2))
  for ((i = 0; i < ${#each[@]}; i++)); do
    tile "$work/$slug-$i.png" "$clip" "$frame" "${base_args[@]}" --set "$name=${each[$i]}"
    labelled "$work/$slug-$i-labelled.png" "$work/$slug-$i.png" "$tile_height" "${each[$i]}"
    pictures+=("$work/$slug-$i-labelled.png")
  done
  strip "$gallery/param-$slug.png" "$tile_height" "${pictures[@]}"
  echo "param-$slug.png|${width}x$tile_height|$band|$values" >>"$tiles_txt"
  shown=$(echo "$values" | sed 's/;/, /g')
  seconds=$(awk -v f="$frame" 'BEGIN { printf "%.2f", (f - 1) / 30 }')
  {
    echo "## $name"
    echo
    echo "$what"
    echo
    case "$clip" in
      stage) where=", over the stage" ;;
      figure) where=", a close-up of the figure" ;;
    esac
    echo "Values: $shown.${base:+ With $(echo "$base" | sed 's/;/, /g').} Frame $frame ($seconds s)$where."
    echo
    if [ -n "$alike" ]; then
      IFS=';' read -ra pairs <<<"$alike"
      for pair in "${pairs[@]}"; do
        two=${pair%%:*}
        case "$two" in
          "any two of "*) # a set: every pair of its values
            set_of=${two#any two of }
            echo "Alike by design: any two of ${set_of%, *} and ${set_of##*, } (${pair#*:})." ;;
          *) echo "Alike by design: ${two%%/*} and ${two#*/} (${pair#*:})." ;;
        esac
        echo
      done
    fi
    if [ -n "$rules" ]; then
      printf '%b\n' "$rules"
      echo
    fi
    echo "![$name at $shown](gallery/param-$slug.png)"
    echo
  } >>"$parameters_md"
done

cp "$looks_md" "$out/docs/looks.md"
cp "$parameters_md" "$out/docs/parameters.md"
cp "$tiles_txt" "$gallery/tiles.txt"
echo "gallery: $(ls "$root"/looks/*.json | wc -l) looks, ${#parameters[@]} parameters at $size into $out/docs ($(($(date +%s) - started)) s)"
