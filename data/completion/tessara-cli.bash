# bash completion for tessara-cli                                           -*- shell-script -*-
# The command tree mirrors "tessara-cli --help-all"; a test in ctest holds the two together.

_tessara_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # Subcommands and options of each command path ("." is the program itself). Global options
  # are taken before the first command only.
  local -A subs=(
    [.]="folders schedule hidden status login logout setup backup restore upload daemon"
    [folders]="list add remove"
    [schedule]="monthly weekly on off"
    [hidden]="on off"
    [backup]="run history cancel"
    [restore]="points run history"
  )
  local -A opts=(
    [.]="--help --help-all --data-dir --service --ca-file --parallel --json --no-keyring"
    [folders add]="--yes"
    [login]="--password-stdin"
    [setup]="--to-folder"
    [upload]="--to --tag"
    [backup history]="--details"
    [restore run]="--point --to --download-missing"
  )

  local path=. word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --data-dir | --service | --ca-file | --parallel | --to-folder | --to | --tag | --details | --point)
        ((i++)) ;;
      -*) ;;
      *)
        if [[ " ${subs[$path]-} " == *" $word "* ]]; then
          [[ $path == . ]] && path=$word || path+=" $word"
        fi
        ;;
    esac
  done

  case $prev in
    --data-dir)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --ca-file)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --to)
      if [[ $path == "restore run" ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      fi
      return ;;
    --service | --to-folder | --tag | --details | --point)
      return ;;
  esac

  if [[ $cur == -* ]]; then
    local words=${opts[$path]-}
    [[ $path != . ]] && words+=" --help --help-all"
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    return
  fi
  if [[ -n ${subs[$path]-} ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${subs[$path]}" -- "$cur")
    return
  fi
  case $path in
    "folders add")
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    upload)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
  esac
} && complete -F _tessara_cli tessara-cli
