#!/bin/sh
# Runs the host in local mode until the DOS side is there to talk to.
echo "zembhost is built in build/. The DOS session is not built yet; see README.md."
