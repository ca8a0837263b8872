# bash completion for panoravell: commands, each command's options, the
# factory programs' names, the parameters' names and the values of the
# options that have a fixed set. Needs nothing from the bash-completion
# package, so that sourcing this file alone is enough.

_panoravell_programs=("On The Perc" "Pads Only" "Phased Out" "Spectral Shifter" "Subtle"
  "Tweak" "Up To 11" "Wide & Compatible" "Wider Shifter")
_panoravell_parameters=(Width Resolution LinearWidth Invert Shift Dynamics)

# Options that take the next word as their value.
_panoravell_takes_value() {
  case $1 in
    --program | --set | --block | --format | --bits | --gain | --out-dir | --jobs | --rate | \
      --size | --plugin | --out | --screenshot) return 0 ;;
  esac
  return 1
}

# Adds what compgen ARGS... offers to the replies, one a line (file names
# may hold spaces).
_panoravell_reply() {
  local line
  while IFS= read -r line; do
    COMPREPLY+=("$line")
  done < <(compgen "$@")
}

_panoravell() {
  # bash splits "--set Width=50%" at the '=' (it is in COMP_WORDBREAKS); put
  # such words back together, and complete only the part after the last '='.
  local -a words=()
  local i word glue=0
  for ((i = 1; i <= COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == "=" ]] && ((${#words[@]})); then
      words[${#words[@]} - 1]+="="
      glue=1
    elif ((glue)) && ((${#words[@]})); then
      words[${#words[@]} - 1]+=$word
      glue=0
    else
      words+=("$word")
    fi
  done
  local cur=${words[${#words[@]} - 1]}
  local prev=""
  ((${#words[@]} > 1)) && prev=${words[${#words[@]} - 2]}
  COMPREPLY=()

  local command="" kind="" skip=0
  for ((i = 0; i < ${#words[@]} - 1; i++)); do
    word=${words[i]}
    if ((skip)); then
      skip=0
    elif [[ $word == -* ]]; then
      [[ $word != *=* ]] && _panoravell_takes_value "$word" && skip=1
    elif [[ -z $command ]]; then
      command=$word
    elif [[ $command == plot && -z $kind ]]; then
      kind=$word
    fi
  done

  case $prev in
    --program)
      # The names hold spaces and '&': readline quotes what it inserts
      # (-o filenames), and a quote or backslash already typed is looked past.
      local want=${cur#[\"\']} name
      want=${want//\\/}
      for name in "${_panoravell_programs[@]}"; do
        [[ $name == "$want"* ]] && COMPREPLY+=("$name")
      done
      compopt -o filenames 2>/dev/null
      return 0
      ;;
    --set)
      if [[ $cur == Invert=* ]]; then
        _panoravell_reply -W "on off" -- "${cur#*=}"
      elif [[ $cur != *=* ]]; then
        _panoravell_reply -W "$(printf '%s=\n' "${_panoravell_parameters[@]}")" -- "$cur"
        compopt -o nospace 2>/dev/null
      fi
      return 0
      ;;
    --bits)
      _panoravell_reply -W "16 24 32 float" -- "$cur"
      return 0
      ;;
    --format)
      _panoravell_reply -W "wav flac aiff caf w64 rf64 ogg opus mp3 au" -- "$cur"
      return 0
      ;;
    --plugin)
      _panoravell_reply -f -X '!*.so' -- "$cur"
      _panoravell_reply -d -- "$cur"
      compopt -o filenames 2>/dev/null
      return 0
      ;;
    --out-dir | --out | --screenshot)
      _panoravell_reply -d -- "$cur"
      compopt -o filenames 2>/dev/null
      return 0
      ;;
    --block | --gain | --jobs | --rate | --size)
      return 0
      ;;
  esac

  local options="-q --quiet --help"
  case $command in
    render)
      options+=" --program --set --block --format --bits --gain --normalize --no-tail"
      options+=" --no-analysis --json --out-dir --jobs --plugin"
      ;;
    analyze | analyse) options+=" --json" ;;
    plot)
      if [[ $kind == response ]]; then
        options+=" --program --set --rate --size --plugin"
      elif [[ $kind == image ]]; then
        options+=" --size"
      fi
      ;;
    info) options+=" --program --rate --plugin" ;;
    demo) options+=" --out --plugin" ;;
    editor) options+=" --screenshot --plugin" ;;
    "") options="-h --help --version" ;;
    *) options="" ;;
  esac

  if [[ $cur == -* ]]; then
    _panoravell_reply -W "$options" -- "$cur"
  elif [[ -z $command ]]; then
    _panoravell_reply -W "render analyze plot info demo editor help version" -- "$cur"
  elif [[ $command == plot && -z $kind ]]; then
    _panoravell_reply -W "response image" -- "$cur"
  elif [[ $command == render || $command == analyze || $command == analyse ||
    $command == plot ]]; then
    _panoravell_reply -f -- "$cur"
    compopt -o filenames 2>/dev/null
  fi
  return 0
}
complete -F _panoravell panoravell
