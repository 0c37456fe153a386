#!/bin/sh
# A setup program that never ends on its own: it notes its process id in the target folder (the
# text after "/D=" of its last argument), then waits.
for last; do :; done
folder=${last#/D=}
echo $$ >"${folder}setup-pid.part" && mv "${folder}setup-pid.part" "${folder}setup-pid"
exec sleep 600
