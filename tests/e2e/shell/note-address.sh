#!/bin/sh
# Stands in for the browser and the mail program in the e2e tests: Wine's
# launchers run it with the address, in the folder the program runs in, and
# it notes the address there, one a line.
printf '%s\n' "$1" >>noted-addresses.txt
