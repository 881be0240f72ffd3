create or replace package p as
  procedure x;
end;
/
REM note
set serveroutput on
select q'[a;/]' from dual;
exec p.x
begin null; end;
/
