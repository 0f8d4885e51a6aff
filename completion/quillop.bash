# Bash completion for quillop: the long options (read from `quillop --help`, so they are always
# those of the installed program), file names for their values and for the other arguments, and
# directories for --out-dir.
_quillop() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    # After a lone -- every argument is a name.
    [[ ${COMP_WORDS[i]} == -- ]] && { COMPREPLY=($(compgen -f -- "$cur")); return; }
  done
  case $cur in
    --out-dir=*)
      COMPREPLY=($(compgen -d -- "${cur#*=}"))
      ;;
    --jobs=*)
      COMPREPLY=($(compgen -W "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)" -- "${cur#*=}"))
      ;;
    --*=*)
      COMPREPLY=($(compgen -f -- "${cur#*=}"))
      ;;
    --*)
      local options
      options=$("${COMP_WORDS[0]}" --help 2>/dev/null |
        sed -n 's/^  \(--[a-z][a-z-]*\)\(=\)\{0,1\}.*/\1\2/p')
      COMPREPLY=($(compgen -W "$options" -- "$cur"))
      [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
      ;;
    *)
      COMPREPLY=($(compgen -f -- "$cur"))
      ;;
  esac
}
complete -o filenames -F _quillop quillop
