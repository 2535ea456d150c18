# fish completion for numbrix-check: phonebooks, and the file --repair writes.
complete -c numbrix-check -F
complete -c numbrix-check -l json -d 'one JSON object a phonebook, one line each'
complete -c numbrix-check -l repair -d 'write the whole records to the -o file, the rest to FILE.rest'
complete -c numbrix-check -s o -l output -r -F -d '--repair: the repaired phonebook'
complete -c numbrix-check -s h -l help -d 'show the help and exit'
complete -c numbrix-check -l version -d 'show the version and exit'
