# Sourced by the scripts in this folder; not run on its own.

# The project's version, as CMakeLists.txt declares it.
vn_version() {
  sed -n 's/^project(kx264 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

# Answers --help (the comment block at the top of the calling script, from its
# third line to the first line that is not a comment) and --version when the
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
