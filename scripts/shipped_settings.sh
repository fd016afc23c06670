# The shipped default settings of a run tree, sourced by run.sh. cfg/.shipped ($manifest)
# records the checksum of each file as it was shipped: a copy still as shipped is replaced when
# the shipped file changes; a copy that differs from its record is the user's and is never
# touched, nor is one without a record. Settings the market generator wrote belong to its data
# and are recorded as "generated".
#
# Every run judges every file, so the judging starts a fixed handful of processes whatever the
# number of files (one awk, one sha256sum): a process start is dear on a loaded machine.

# The manifest into the arrays manifest_names (in order) and manifest_sums (by name).
read_manifest() {
  local sum name
  manifest_names=()
  declare -gA manifest_sums=()
  manifest_sums=()
  [ -f "$manifest" ] || return 0
  while read -r sum name || [ -n "$sum" ]; do
    [ -n "$name" ] || continue
    [ -n "${manifest_sums[$name]+set}" ] || manifest_names+=("$name")
    manifest_sums[$name]=$sum
  done < "$manifest"
}

# The arrays back into the manifest, replaced whole so that a reader never sees half of it.
write_manifest() {
  local name
  for name in "${manifest_names[@]}"; do
    printf '%s %s\n' "${manifest_sums[$name]}" "$name"
  done > "$manifest.new"
  mv "$manifest.new" "$manifest"
}

# The recorded checksum of a file, and a new record.
recorded() {
  read_manifest
  [ -z "${manifest_sums[$1]+set}" ] || echo "${manifest_sums[$1]}"
}
record() {
  read_manifest
  set_record "$1" "$2"
  write_manifest
}
# A record taken out of the arrays only.
forget_record() {
  local kept_names=() n
  for n in "${manifest_names[@]}"; do [ "$n" = "$1" ] || kept_names+=("$n"); done
  manifest_names=("${kept_names[@]}")
  unset "manifest_sums[$1]"
}
# A record in the arrays only; a new record goes last.
set_record() {
  local kept_names=() n
  for n in "${manifest_names[@]}"; do [ "$n" = "$1" ] || kept_names+=("$n"); done
  manifest_names=("${kept_names[@]}" "$1")
  manifest_sums[$1]=$2
}

# After the market generator wrote into the run tree's settings folder $2, records as generated
# the shipped names of $1 it wrote: those not older than the file $3, made just before it ran,
# not every copy there. A name recorded as generated that it did not write (a run tree laid out
# when every copy was so recorded) loses the record: with none, a changed copy is kept as the
# user's and one as shipped gets its record back.
record_generated() {
  local f name
  read_manifest
  for f in "$1"/*; do
    name=${f##*/}
    if [ -e "$2/$name" ] && ! [ "$3" -nt "$2/$name" ]; then
      set_record "$name" generated
    elif [ "${manifest_sums[$name]:-}" = generated ]; then
      forget_record "$name"
    fi
  done
  write_manifest
}

# Keys the terminal itself (the web-news probe) or the run tree's own scripts write into a
# shipped settings file, as "section key" pairs: they make no copy the user's. The time server,
# the news view's source, the real-time messages and the company information server are
# scripts/point_at_quote_sim.py's (keep the two lists together). Sets keys for the file $1.
program_keys() {
  case "$1" in
    Setting.ini) keys="News URL Parameter TimeServer News WebNews Parameter EnableWebMsg" ;;
    F10Info.ini)
      keys="Server Address0 Server Network0"
      local market
      for market in 1000 1001 2000 2100 2200 2300 3100; do keys+=" MktMap $market"; done ;;
    *) keys= ;;
  esac
}

# What a settings file is judged by: an INI file's entries without the program's keys, whatever
# the line ends (the terminal writes CRLF), blank lines and sections left empty; any other
# file's bytes. The awk program takes triples of arguments (the program's keys, a file, where to
# write its entries) and writes each file's entries.
ini_entries_awk='
  BEGIN {
    for (a = 1; a + 2 < ARGC; a += 3) {
      split("", own)
      n = split(tolower(ARGV[a]), k, " ")
      for (i = 1; i < n; i += 2) own[k[i] "\t" k[i + 1]] = 1
      file = ARGV[a + 1]; out = ARGV[a + 2]; section = ""; pending = 0
      printf "" > out
      while ((getline line < file) > 0) {
        sub(/\r$/, "", line); sub(/[ \t]+$/, "", line)
        if (line ~ /^[ \t]*$/) continue
        if (line ~ /^[ \t]*\[/) {
          section = tolower(line); sub(/^[ \t]*\[[ \t]*/, "", section); sub(/[ \t]*\].*$/, "", section)
          header = line; pending = 1; continue
        }
        key = tolower(line); sub(/=.*/, "", key); gsub(/^[ \t]+|[ \t]+$/, "", key)
        if (index(line, "=") && ((section "\t" key) in own)) continue
        if (pending) { print header > out; pending = 0 }
        print line > out
      }
      close(file); close(out)
    }
  }'

# Brings the run tree's settings folder $2 up to the shipped folder $1. Sets refreshed and kept
# to the names of the files replaced and of those left as the user's. Files are copied as they
# are shipped, line ends included.
refresh_shipped_settings() {
  local ship=$1 run=$2 f name keys work i n=0
  refreshed=() kept=()
  local names=() awk_args=() sum_files=() sums=() copies=() line
  for f in "$ship"/*; do
    [ -e "$f" ] || continue
    names+=("${f##*/}")
  done
  [ ${#names[@]} -gt 0 ] || return 0
  read_manifest
  work=$(mktemp -d)
  # Per file three sums, in this order: the shipped file's, the copy's, the copy's bytes (the
  # copy's are the shipped file's again when there is no copy: they are not used then).
  for name in "${names[@]}"; do
    f=$run/$name
    [ -e "$f" ] || f=$ship/$name
    case "$name" in
      *.[iI][nN][iI])
        program_keys "$name"
        awk_args+=("$keys" "$ship/$name" "$work/s$n" "$keys" "$f" "$work/r$n")
        sum_files+=("$work/s$n" "$work/r$n" "$f") ;;
      *) sum_files+=("$ship/$name" "$f" "$f") ;;
    esac
    n=$((n + 1))
  done
  [ ${#awk_args[@]} -eq 0 ] || LC_ALL=C awk "$ini_entries_awk" "${awk_args[@]}"
  # A name sha256sum must escape starts its line with a backslash; the sum comes first anyway.
  while IFS= read -r line; do
    line=${line#\\}
    sums+=("${line:0:64}")
  done < <(sha256sum -- "${sum_files[@]}")
  rm -rf "$work"
  if [ ${#sums[@]} -ne ${#sum_files[@]} ]; then
    echo "The shipped settings in $ship or their copies in $run cannot be read." >&2
    return 1
  fi
  local shipped was current bytes changed=
  for i in "${!names[@]}"; do
    name=${names[$i]}
    shipped=${sums[$((3 * i))]:-} current=${sums[$((3 * i + 1))]:-} bytes=${sums[$((3 * i + 2))]:-}
    if [ ! -e "$run/$name" ]; then
      copies+=("$ship/$name") && set_record "$name" "$shipped" && changed=1
      continue
    fi
    was=${manifest_sums[$name]:-}
    [ "$was" = generated ] && continue
    # A record of a run tree laid out before the checksums judged content is of the bytes.
    if [ "$current" = "$shipped" ]; then
      [ "$was" = "$shipped" ] || { set_record "$name" "$shipped"; changed=1; }
    elif [ -n "$was" ] && { [ "$current" = "$was" ] || [ "$bytes" = "$was" ]; }; then
      copies+=("$ship/$name") && set_record "$name" "$shipped" && refreshed+=("$name") && changed=1
    else
      kept+=("$name")
    fi
  done
  if [ ${#copies[@]} -gt 0 ]; then cp -p -- "${copies[@]}" "$run/" || return 1; fi
  [ -z "$changed" ] || write_manifest
}
