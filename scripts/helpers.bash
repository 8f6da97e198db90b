# What the project's bash scripts share. Each sources it with the name that begins its lines:
#   source "$source_dir/scripts/helpers.bash" NAME

helpers_name="$1"

# "NAME: MESSAGE" on standard error; the script ends with status 1.
fail() {
  echo "$helpers_name: $*" >&2
  exit 1
}

# "=== NAME: WHAT", the heading of a step.
step() { echo "=== $helpers_name: $*"; }

# A new folder, its path put in the variable named by the argument; every such folder is
# removed when the script exits, whatever the outcome (the EXIT trap is this one's).
fresh_dirs=()
fresh_dir() {
  local made
  made="$(mktemp -d)"
  fresh_dirs+=("$made")
  trap 'rm -rf "${fresh_dirs[@]}"' EXIT
  printf -v "$1" '%s' "$made"
}
