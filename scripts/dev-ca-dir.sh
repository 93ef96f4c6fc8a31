#!/usr/bin/env bash
# Prints the folder that holds the local certificate authority and the server
# certificate of lumvo-backend. One rule for every caller (install script, make run,
# tests, lumvo-backend itself): LUMVO_DEV_CA_DIR when set; /var/lib/lumvo-dev-ca for root,
# so CI and a later test session with other XDG folders find the same files; else the
# user's data folder.
if [[ -n ${LUMVO_DEV_CA_DIR:-} ]]; then
  echo "$LUMVO_DEV_CA_DIR"
elif [[ $(id -u) -eq 0 ]]; then
  echo /var/lib/lumvo-dev-ca
else
  echo "${XDG_DATA_HOME:-$HOME/.local/share}/lumvo-dev-ca"
fi
