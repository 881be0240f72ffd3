select :a, ':b', "c:d", e::text, :a -- :z
/* :y */ from v$session where x = :Long_Name#1