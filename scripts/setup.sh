#!/usr/bin/env bash
# Installs what the build, the tests and the converter need, only when it is missing, and
# registers the Access driver with the ODBC driver manager. Safe to run twice.
set -euo pipefail

packages=(cmake g++ make pkg-config xz-utils libgtest-dev unixodbc unixodbc-dev odbcinst odbc-mdbtools mdbtools
          mdbtools-dev libglib2.0-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
fi

driver_name="Microsoft Access Driver (*.mdb)"
if ! odbcinst -q -d -n "$driver_name" >/dev/null 2>&1; then
  lib=$(dpkg -L odbc-mdbtools | grep '/libmdbodbcW\.so$' | head -n 1)
  template=$(mktemp)
  printf '[%s]\nDescription=MDB Tools ODBC driver (wide characters)\nDriver=%s\nSetup=%s\nFileUsage=1\n' \
    "$driver_name" "$lib" "$lib" >"$template"
  echo "Registering the ODBC driver \"$driver_name\" ($lib)"
  as_root odbcinst -i -d -f "$template" >/dev/null
  rm -f "$template"
fi
