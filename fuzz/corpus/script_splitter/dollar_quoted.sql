-- a function body in dollar quotes, with ; and quotes inside
create or replace procedure pck_report.save_form(p_id text, p_body text)
language plpgsql as $body$
begin
  update report_form set body = p_body where id = upper(p_id); -- 'x;y'
  if not found then
    insert into report_form(id, body) values (upper(p_id), $q$a;b$q$);
  end if;
end;
$body$;
/* block; comment */ select 'it''s;', E'\';', "quoted;name" from t;
\echo psql meta command
