#!/usr/bin/env bash
# Remakes the pictures of the looks and of every parameter from the built-in clip, with
# vivor_render, and the pages that show them:
#   docs/looks.md        a contact sheet of each look in looks/
#   docs/parameters.md   per parameter one line and a strip of frames at telling values
#                        (every option of an option parameter)
#   docs/gallery/*.png   the pictures
#   host/Thumbnail.pam   the thumbnail the module shows in a host's effect browser (a
#                        frame of the look in looks/shatter.json), embedded at build time
#
#   scripts/gallery.sh [--tiny] [--out FOLDER] [--render PATH]
#
# --tiny renders at 64 x 36 with a few frames (the test command's proof that the script
# still works); --out writes everything under FOLDER (FOLDER/docs/..., FOLDER/host/...)
# instead of the source tree (--tiny needs it, so that the pictures of the source tree stay
# as they are); --render names the vivor_render to use (default: build/'s, else
# build-test/'s, else build/ is built). Needs ffmpeg.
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

# The last frame of a render of the built-in clip with these arguments, as a PNG.
last_frame() { # last_frame <output.png> <vivor_render arguments...>
  local target=$1; shift
  rm -rf "$work/frames"
  mkdir -p "$work/frames"
  "$render" --quiet --size "$size" --frames "$frames" "$@" -o "$work/frames/f_%04d.png"
  cp "$(ls "$work"/frames/f_*.png | tail -n 1)" "$target"
}

# Pictures side by side over a dark grey, into one PNG.
strip() { # strip <output.png> <picture.png...>
  local target=$1; shift
  local n=$# inputs=() labels="" i
  for picture in "$@"; do inputs+=(-i "$picture"); done
  for ((i = 0; i < n; i++)); do labels+="[$i:v]"; done
  local stack="${labels}hstack=inputs=$n"
  [ "$n" -eq 1 ] && stack="[0:v]null"
  ffmpeg -v error -y "${inputs[@]}" -f lavfi -i "color=c=0x202326:s=$((width * n))x$height" \
    -filter_complex "$stack[s];[$n:v][s]overlay=format=auto,format=rgb24" -frames:v 1 "$target"
}

# [SECTION] Looks
looks_md="$work/looks.md"
cat >"$looks_md" <<'EOF'
# Looks to start from

Each file in `looks/` is a look: every parameter's value by name, as `vivor_live` saves
it ("Save look"). Load one with "Load look" in `vivor_live`, `vivor_live --look FILE`, or
`vivor_render --look FILE` (a `--set` value wins over the look). The packages ship them
in their `looks/` folder; in a host, set the same values by hand.

The sheets show frames of the built-in clip (a keyed figure walking) rendered with each
look by `vivor_render`; `bash scripts/gallery.sh` remakes them all.

EOF
describe_look() {
  case "$1" in
    shatter) echo "The keyed dancer breaking into glassy fragments that tumble, hit the body and bounce on the floor." ;;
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

# [SECTION] Parameters: name | what it does | base settings | values
# Base settings make the parameter visible: debris needs the keyed person (Scope
# "Person") and a material; the luma key needs its mask source.
debris_base="Scope=Person;Material=Fragment;Debris=0.9"
motion_base="Motion Mode=Motion"
parameters=(
  "Hue|The tint's hue around the colour wheel; the tint's brightness follows the person's.||0;0.25;0.5;0.75"
  "Boxes|How many outlined boxes and progress bars sit on the picture (a new random layout every tick).||0;0.33;0.67;1"
  "Scan|Strength of the scan line sweeping up every 4 s and of the interlace darkening.||0;0.33;0.67;1"
  "Glitch|How many of the 45 horizontal bands tear sideways at each tick.||0;0.33;0.67;1"
  "Rate|Ticks per second of the boxes and glitches, 0 (frozen) to 6.||0;1;3;6"
  "Volume 3D|The HUD's own volume shading of the tinted picture.||0;0.33;0.67;1"
  "Mix|From the original picture (0) to the full HUD (1).||0;0.33;0.67;1"
  "Motion Mode|\"Motion\" shows only what moves (still parts fade), \"No Motion\" the whole picture.||No Motion;Motion"
  "Motion|How much of the motion-only reveal is applied, with Motion Mode on \"Motion\".|$motion_base|0;0.33;0.67;1"
  "Motion Sens|How small a movement counts as motion for the reveal.|$motion_base|0;0.33;0.67;1"
  "Motion Decay|How long the reveal's trail of earlier motion lasts (0 to 0.99).|$motion_base|0;0.5;0.9;0.99"
  "Studio 3D|A studio-lit relief of the person laid over the effect.||0;0.33;0.67;1"
  "Debris|How many pieces break off the moving outline (up to 96); needs a Material and Scope \"Person\".|Scope=Person;Material=Fragment|0;0.33;0.67;1"
  "Collide|How hard pieces hit the moving body: above 0 they bounce off it and grip it more the higher the value, and bounce off the frame's sides as their material bounces (the sides and the floor are on at any value above 0); at 0 they pass through the body, the sides and the floor.|$debris_base|0;0.5;1"
  "Ground|A switch for the floor at the bottom of the frame, not a strength: above 0.5 the pieces that come down land on it, bounce as their material bounces, slide and lie flat; at 0.5 and below there is no floor and they fall out of the frame. Values on one side of 0.5 all act alike. The floor needs Collide above 0; pieces that rise or float (Gas Fire, Light, the lightest Fragments) never reach it.|$debris_base|0;0.5;1"
  "Material|What the pieces are made of, each with its own physics and shape (\"Auto\" is \"Fragment\" for this effect).|Scope=Person;Debris=0.9|None;Auto;Fragment;Solid;Leaf Paper;Water;Viscous;Gas Fire;Light;Sparks;Sand Dust;Digital"
  "Edge Smooth|Temporal smoothing of the key's edge: less flicker along the outline.|Scope=Person|0;0.5;1"
  "Inertia|How far the whole effect lags and overshoots with the body's movement (0 to 2).||0;0.67;1.33;2"
  "Scope|\"Person\": the effect and the debris follow the keyed person; \"Full Frame\": the whole picture is the person.||Full Frame;Person"
  "Mask Source|Where the person mask comes from: the input's alpha, or a key on its brightness.|Scope=Person|Alpha (VexaAlpha);Luma Key"
  "Luma Key|With Mask Source \"Luma Key\": the brightness below which the picture is not the person.|Scope=Person;Mask Source=Luma Key|0;0.12;0.4;0.7"
  "Render Scale|The size the effect is drawn at before it is scaled to the output (\"Auto\" reduces only very large outputs).||Auto;Full;75%;50%"
)
parameters_md="$work/parameters.md"
cat >"$parameters_md" <<EOF
# What each parameter does

One line per parameter and a strip of frames of the built-in clip at telling values,
left to right as listed (the last frame of $frames, rendered by \`vivor_render\`; the other
parameters at their defaults unless the line names a setting that makes this one show).
\`bash scripts/gallery.sh\` remakes them.

EOF
for entry in "${parameters[@]}"; do
  IFS='|' read -r name what base values <<<"$entry"
  slug=$(echo "$name" | tr 'A-Z ' 'a-z-')
  base_args=()
  if [ -n "$base" ]; then
    IFS=';' read -ra settings <<<"$base"
    for setting in "${settings[@]}"; do base_args+=(--set "$setting"); done
  fi
  IFS=';' read -ra each <<<"$values"
  pictures=()
  for ((i = 0; i < ${#each[@]}; i++)); do
    last_frame "$work/$slug-$i.png" "${base_args[@]}" --set "$name=${each[$i]}"
    pictures+=("$work/$slug-$i.png")
  done
  # Long option lists in rows of four.
  rows=()
  for ((i = 0; i < ${#pictures[@]}; i += 4)); do
    strip "$work/$slug-row$i.png" "${pictures[@]:i:4}"
    rows+=("$work/$slug-row$i.png")
  done
  if [ ${#rows[@]} -eq 1 ]; then
    cp "${rows[0]}" "$gallery/param-$slug.png"
  else
    inputs=() labels=""
    for ((i = 0; i < ${#rows[@]}; i++)); do inputs+=(-i "${rows[$i]}"); labels+="[$i:v]"; done
    # Rows of fewer pictures are padded to the first row's width.
    filter="" stacked=""
    for ((i = 0; i < ${#rows[@]}; i++)); do
      filter+="[$i:v]pad=$((width * 4)):$height:0:0:color=0x202326[r$i];"
      stacked+="[r$i]"
    done
    ffmpeg -v error -y "${inputs[@]}" -filter_complex "${filter}${stacked}vstack=inputs=${#rows[@]}" \
      -frames:v 1 "$gallery/param-$slug.png"
  fi
  shown=$(echo "$values" | sed 's/;/, /g')
  {
    echo "## $name"
    echo
    echo "$what"
    echo
    echo "Values: $shown.${base:+ With $(echo "$base" | sed 's/;/, /g').}"
    echo
    echo "![$name at $shown](gallery/param-$slug.png)"
    echo
  } >>"$parameters_md"
done

cp "$looks_md" "$out/docs/looks.md"
cp "$parameters_md" "$out/docs/parameters.md"
echo "gallery: $(ls "$root"/looks/*.json | wc -l) looks, ${#parameters[@]} parameters at $size into $out/docs ($(($(date +%s) - started)) s)"
