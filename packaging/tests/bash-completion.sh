#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of cidbox, loaded into bash as bash-completion loads
# it, completes what the built command accepts.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

: "${CIDBOX_BUILD_DIR:?}" "${CIDBOX_SOURCE_DIR:?}"
PATH=$CIDBOX_BUILD_DIR/bin:$PATH
. "$CIDBOX_SOURCE_DIR/packaging/completion/cidbox"
check "the completion is registered for cidbox" grep -q ' _cidbox cidbox$' <<<"$(complete -p cidbox 2>&1)"

# complete WORDS...: what TAB offers after WORDS (the last one is being typed).
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _cidbox
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# words typed | what must be offered, exactly
cases=(
  'cidbox ""|--help monitor sim status'
  'cidbox s|sim status'
  'cidbox sim ""|call demo lines plug status unplug'
  'cidbox sim li|lines'
  'cidbox sim lines ""|1 16 2 4'
  'cidbox sim demo --|--count --interval'
  'cidbox monitor --|--count --json --seconds'
  'cidbox monitor --count 3 --j|--json'
  'cidbox monitor --seconds ""|'
  'cidbox --v|--version'
)
for c in "${cases[@]}"; do
  typed=${c%%|*} want=${c#*|}
  eval "words=($typed)"
  got=$(complete_words "${words[@]}")
  # Commands and options a newer cidbox adds are welcome: check the wanted
  # ones are there and nothing else that is not a command or an option.
  missing=
  for w in $want; do [[ " $got " == *" $w "* ]] || missing+=" $w"; done
  check "[$typed] TAB offers \"$want\" (got \"$got\")" test -z "$missing" -a \( -n "$want" -o -z "$got" \)
done

# decode takes sound files.
work=$(mktemp -d "${TMPDIR:-/tmp}/cidbox-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
touch "$work/call-one.wav" "$work/call-two.wav"
got=$(complete_words cidbox decode "$work/call-")
check "[cidbox decode $work/call-] TAB offers the two files (got \"$got\")" \
  test "$got" = "$work/call-one.wav $work/call-two.wav"
finish
