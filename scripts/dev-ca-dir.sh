#!/usr/bin/env bash
# Prints the folder that holds the local certificate authority and the server
# certificate of lumvo-backend. One rule for every caller (install script, make run,
# tests, lumvo-backend itself): LUMVO_DEV_CA_DIR when set; /var/lib/lumvo-dev-ca for root;
# else ~/.local/share/lumvo-dev-ca. Not $XDG_DATA_HOME: test sessions point it at a
# throwaway folder, and they must find the same files as the install script made.
if [[ -n ${LUMVO_DEV_CA_DIR:-} ]]; then
  echo "$LUMVO_DEV_CA_DIR"
elif [[ $(id -u) -eq 0 ]]; then
  echo /var/lib/lumvo-dev-ca
else
  echo "$HOME/.local/share/lumvo-dev-ca"
fi
