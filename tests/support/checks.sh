# Counted checks for the shell test scripts: `check <description> <command...>` runs the
# command and prints "ok:" or "FAIL:" with the description; `failures` and `checks` count.
failures=0
checks=0
pass() { checks=$((checks + 1)); echo "ok:   $1"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "FAIL: $1"; }
check() { # check <description> <command...>
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
