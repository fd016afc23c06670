# The shipped default settings of a run tree, sourced by run.sh. cfg/.shipped ($manifest)
# records the checksum of each file as it was shipped: a copy still as shipped is replaced when
# the shipped file changes; a copy that differs from its record is the user's and is never
# touched, nor is one without a record. Settings the market generator wrote belong to its data
# and are recorded as "generated".

# The recorded checksum of a file, and a new record.
recorded() { awk -v n="$1" '$2 == n { print $1 }' "$manifest"; }
record() {
  { awk -v n="$1" '$2 != n' "$manifest"; echo "$2 $1"; } > "$manifest.new"
  mv "$manifest.new" "$manifest"
}

# Keys the terminal itself (the web-news probe) or the run tree's own scripts write into a
# shipped settings file, as "section key" pairs: they make no copy the user's. The time server,
# the news view's source, the real-time messages and the company information server are
# scripts/point_at_quote_sim.py's (keep the two lists together).
program_keys() {
  case "$1" in
    Setting.ini) echo "News URL Parameter TimeServer News WebNews Parameter EnableWebMsg" ;;
    F10Info.ini)
      echo "Server Address0 Server Network0"
      for market in 1000 1001 2000 2100 2200 2300 3100; do echo "MktMap $market"; done ;;
  esac
}

# The checksum a settings file is judged by ($1 the file, $2 its shipped name): an INI file's
# entries without the program's keys, whatever the line ends (the terminal writes CRLF), blank
# lines and sections left empty; any other file's bytes.
content_sum() {
  case "$2" in
    *.[iI][nN][iI])
      LC_ALL=C awk -v keys="$(program_keys "$2")" '
        BEGIN { n = split(tolower(keys), k, " "); for (i = 1; i < n; i += 2) own[k[i] "\t" k[i + 1]] = 1 }
        { sub(/\r$/, ""); sub(/[ \t]+$/, "") }
        /^[ \t]*$/ { next }
        /^[ \t]*\[/ {
          section = tolower($0); sub(/^[ \t]*\[[ \t]*/, "", section); sub(/[ \t]*\].*$/, "", section)
          header = $0; pending = 1; next
        }
        {
          key = tolower($0); sub(/=.*/, "", key); gsub(/^[ \t]+|[ \t]+$/, "", key)
          if (index($0, "=") && ((section "\t" key) in own)) next
          if (pending) { print header; pending = 0 }
          print
        }' "$1" | sha256sum | cut -d' ' -f1 ;;
    *) sha256sum < "$1" | cut -d' ' -f1 ;;
  esac
}

# Brings the run tree's settings folder $2 up to the shipped folder $1. Sets refreshed and kept
# to the names of the files replaced and of those left as the user's. Files are copied as they
# are shipped, line ends included.
refresh_shipped_settings() {
  local f name target shipped was current bytes
  refreshed=() kept=()
  for f in "$1"/*; do
    name=$(basename "$f") target=$2/$(basename "$f")
    shipped=$(content_sum "$f" "$name")
    if [ ! -e "$target" ]; then
      cp -p "$f" "$target" && record "$name" "$shipped"
      continue
    fi
    was=$(recorded "$name")
    [ "$was" = generated ] && continue
    current=$(content_sum "$target" "$name")
    # A record of a run tree laid out before the checksums judged content is of the bytes.
    bytes=$(sha256sum < "$target" | cut -d' ' -f1)
    if [ "$current" = "$shipped" ]; then
      [ "$was" = "$shipped" ] || record "$name" "$shipped"
    elif [ -n "$was" ] && { [ "$current" = "$was" ] || [ "$bytes" = "$was" ]; }; then
      cp -p "$f" "$target" && record "$name" "$shipped" && refreshed+=("$name")
    else
      kept+=("$name")
    fi
  done
}
