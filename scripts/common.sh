# Sourced by the scripts in this folder and by tools/docs_images.sh; not run
# on its own. Each sets $root (the source tree) before sourcing it.

# The project's version, as CMakeLists.txt declares it.
vn_version() {
  sed -n 's/^project(kx264 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

# How the calling script is called from the source tree: scripts/build.sh,
# tools/docs_images.sh.
vn_script_call() {
  local dir
  dir="$(cd "$(dirname "$1")" && pwd)"
  printf '%s\n' "${dir#"$root"/}/$(basename "$1")"
}

# Answers --help (the comment block at the top of the calling script, from its
# second line to the first line that is not a comment) and --version when the
# first argument asks for one; exits 0 then.
vn_answer_help_or_version() {
  local script="$1"
  shift
  case "${1:-}" in
    -h|--help)
      sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$script"
      exit 0 ;;
    --version)
      echo "$(basename "$script") (kx264 project) $(vn_version)"
      exit 0 ;;
  esac
}

# Refuses the command line in one line that points to --help, with the exit
# status the programs use for a wrong command line; nothing has been done yet.
#   vn_usage_error "$0" "unknown option '--bogus'"
vn_usage_error() {
  local call
  call="$(vn_script_call "$1")"
  echo "$(basename "$1" .sh): $2; see $call --help" >&2
  exit 2
}

# Refuses (vn_usage_error) any argument that is none of the ctest options the
# scripts pass on (scripts/test.sh --help lists them), before any work.
#   vn_check_ctest_options "$0" "$@"
vn_check_ctest_options() {
  local script="$1"
  shift
  while [ $# -gt 0 ]; do
    case "$1" in
      -h|--help|--version) vn_answer_help_or_version "$script" "$1" ;;
      -R|-E|-L|-LE)
        [ $# -ge 2 ] && [ -n "$2" ] || vn_usage_error "$script" "$1 needs a pattern"
        shift ;;
      -j)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$script" "-j takes a whole number above 0"
        shift ;;
      -j*)
        [[ "${1:2}" =~ ^[1-9][0-9]*$ ]] || vn_usage_error "$script" "-j takes a whole number above 0, not '${1:2}'" ;;
      --repeat)
        [ $# -ge 2 ] && [[ "$2" =~ ^(until-fail|until-pass|after-timeout):[1-9][0-9]*$ ]] ||
          vn_usage_error "$script" "--repeat takes until-fail:N, until-pass:N or after-timeout:N"
        shift ;;
      --timeout)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] ||
          vn_usage_error "$script" "--timeout takes a whole number of seconds"
        shift ;;
      -V|-VV|--output-on-failure|--stop-on-failure|--rerun-failed|-N) ;;
      -*) vn_usage_error "$script" "unknown option '$1' (the ctest options it passes on are listed there)" ;;
      *) vn_usage_error "$script" "unexpected argument '$1' (a test name goes after -R)" ;;
    esac
    shift
  done
}

# The simulated unit's variants, as vn-virtual-unit accepts them (the short
# name or "Corvane II " and the short name, in any letter case). The scripts
# check a name before they build the unit, so they keep their own list; the
# scripts' tests compare it with the unit's verdicts.
vn_variants=(Stage Stomp MIDI)
vn_variants_text='Stage, Stomp or MIDI (or in full: "Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI")'

# Prints the full name of the variant NAME stands for; fails for a name the
# unit would refuse.
vn_variant_named() {
  local wanted short
  wanted="$(printf '%s' "$1" | tr '[:upper:]' '[:lower:]')"
  for short in "${vn_variants[@]}"; do
    local lower
    lower="$(printf '%s' "$short" | tr '[:upper:]' '[:lower:]')"
    if [ "$wanted" = "$lower" ] || [ "$wanted" = "corvane ii $lower" ]; then
      echo "Corvane II $short"
      return 0
    fi
  done
  return 1
}

# A session without XDG_RUNTIME_DIR (a root shell, a container, ssh without a
# login manager) would make every Qt program the scripts start say so on
# stderr, and leave a runtime-<user> folder behind. When it is not set, the
# script makes a private one (mode 0700) for itself and what it starts, and
# removes it when it ends (vn_remove_private_runtime, from the exit trap).
vn_runtime_dir=""
vn_private_runtime() {
  [ -z "${XDG_RUNTIME_DIR:-}" ] || return 0
  vn_runtime_dir="$(mktemp -d "${TMPDIR:-/tmp}/kx264-runtime.XXXXXX")"
  chmod 0700 "$vn_runtime_dir"
  export XDG_RUNTIME_DIR="$vn_runtime_dir"
}
vn_remove_private_runtime() {
  [ -z "$vn_runtime_dir" ] || rm -rf "$vn_runtime_dir"
  vn_runtime_dir=""
}

# For the scripts without an exit trap of their own: the private runtime
# folder goes when the script ends, by a signal too.
vn_private_runtime_until_exit() {
  vn_private_runtime
  trap vn_remove_private_runtime EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}
