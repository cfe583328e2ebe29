-- DB2 catalog compatibility for the PostgreSQL stand-in: the SYSIBM and SYSCAT
-- views that the database layer reads, with DB2's column names, type names
-- and codes, and domains that carry DB2's large-object and DOUBLE type names.
-- Loaded by scripts/db2-standin into the test database as the superuser.

create schema sysibm;
create schema syscat;

create domain public.clob as text;
create domain public.dbclob as text;
create domain public.blob as bytea;
create domain public."double" as double precision;

-- DB2's TIMESTAMP_FORMAT, through PostgreSQL's to_timestamp, which reads the
-- same patterns (YYYY, MM, DD, HH24, MI, SS, FF1..FF6).
create function public.timestamp_format(v varchar, f varchar) returns timestamp language sql stable as $$
  select to_timestamp(v, f)::timestamp
$$;

-- DB2's name of a column type; our domains keep their own (upper-cased) names.
create function syscat.db2_typename(t oid) returns varchar language sql stable as $$
  select case when ty.typtype = 'd' then upper(ty.typname)
    else case ty.typname
      when 'int2' then 'SMALLINT' when 'int4' then 'INTEGER' when 'int8' then 'BIGINT'
      when 'numeric' then 'DECIMAL' when 'float4' then 'REAL' when 'float8' then 'DOUBLE'
      when 'varchar' then 'VARCHAR' when 'bpchar' then 'CHARACTER' when 'text' then 'CLOB'
      when 'date' then 'DATE' when 'time' then 'TIME' when 'timestamp' then 'TIMESTAMP'
      when 'timestamptz' then 'TIMESTAMP' when 'bytea' then 'BLOB' when 'bool' then 'BOOLEAN'
      when 'xml' then 'XML' else upper(ty.typname) end end::varchar
  from pg_type ty where ty.oid = t
$$;

-- The base type of a column, through its domain.
create function syscat.base_type(t oid) returns name language sql stable as $$
  select case when ty.typtype = 'd' then (select b.typname from pg_type b where b.oid = ty.typbasetype)
    else ty.typname end from pg_type ty where ty.oid = t
$$;

create view syscat.tables as
select n.nspname::varchar as tabschema, c.relname::varchar as tabname,
       (case when c.relkind in ('v', 'm') then 'V' else 'T' end)::char(1) as type,
       pg_get_userbyid(c.relowner)::varchar as owner
from pg_class c join pg_namespace n on n.oid = c.relnamespace
where c.relkind in ('r', 'p', 'v', 'm') and n.nspname not like 'pg\_%' and n.nspname <> 'information_schema';

create view syscat.columns as
select n.nspname::varchar as tabschema, c.relname::varchar as tabname, a.attname::varchar as colname,
       (a.attnum - 1)::smallint as colno, syscat.db2_typename(a.atttypid) as typename,
       (case syscat.base_type(a.atttypid)
          when 'varchar' then case when a.atttypmod > 0 then a.atttypmod - 4 else -1 end
          when 'bpchar' then case when a.atttypmod > 0 then a.atttypmod - 4 else 1 end
          when 'numeric' then case when a.atttypmod > 0 then ((a.atttypmod - 4) >> 16) & 65535 else 31 end
          when 'int2' then 2 when 'int4' then 4 when 'int8' then 8 when 'float4' then 4 when 'float8' then 8
          when 'date' then 4 when 'time' then 3 when 'timestamp' then 10 when 'timestamptz' then 10
          when 'text' then 1048576 when 'bytea' then 1048576 else 0 end)::integer as length,
       (case syscat.base_type(a.atttypid)
          when 'numeric' then case when a.atttypmod > 0 then (a.atttypmod - 4) & 65535 else 0 end
          when 'timestamp' then case when a.atttypmod >= 0 then a.atttypmod else 6 end
          else 0 end)::smallint as scale,
       (case when a.attnotnull then 'N' else 'Y' end)::char(1) as nulls,
       -- DB2 shows a default as its literal, without PostgreSQL's cast.
       regexp_replace(pg_get_expr(d.adbin, d.adrelid), '::[a-z ]+(\([0-9, ]+\))?$', '')::varchar as "DEFAULT",
       (select array_position(k.conkey, a.attnum) from pg_constraint k
         where k.conrelid = c.oid and k.contype = 'p')::smallint as keyseq,
       (case a.attidentity when 'd' then 'D' when 'a' then 'A' else ' ' end)::char(1) as generated,
       (case when a.attidentity <> '' then 'Y' else 'N' end)::char(1) as identity
from pg_attribute a
join pg_class c on c.oid = a.attrelid
join pg_namespace n on n.oid = c.relnamespace
left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
where a.attnum > 0 and not a.attisdropped and c.relkind in ('r', 'p', 'v', 'm')
  and n.nspname not like 'pg\_%' and n.nspname <> 'information_schema';

create view syscat.indexes as
select ns.nspname::varchar as indschema, ic.relname::varchar as indname,
       tn.nspname::varchar as tabschema, tc.relname::varchar as tabname,
       (case when i.indisprimary then 'P' when i.indisunique then 'U' else 'D' end)::char(1) as uniquerule,
       i.indnatts::smallint as colcount
from pg_index i
join pg_class ic on ic.oid = i.indexrelid join pg_namespace ns on ns.oid = ic.relnamespace
join pg_class tc on tc.oid = i.indrelid join pg_namespace tn on tn.oid = tc.relnamespace
where tn.nspname not like 'pg\_%' and tn.nspname <> 'information_schema';

create view syscat.indexcoluse as
select ns.nspname::varchar as indschema, ic.relname::varchar as indname, a.attname::varchar as colname,
       k.ord::smallint as colseq, 'A'::char(1) as colorder
from pg_index i
join pg_class ic on ic.oid = i.indexrelid join pg_namespace ns on ns.oid = ic.relnamespace
cross join lateral unnest(i.indkey::int2[]) with ordinality as k(attnum, ord)
join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
where ns.nspname not like 'pg\_%' and ns.nspname <> 'information_schema';

create view sysibm.sysdummy1 as select 'Y'::char(1) as ibmreqd, current_schema()::varchar as current;

create view sysibm.sysschemata as
select nspname::varchar as name, pg_get_userbyid(nspowner)::varchar as owner
from pg_namespace where nspname not like 'pg\_%' and nspname <> 'information_schema';

-- DB2's version number (11.5.8.0); a session may pretend to be another
-- server with: set strovix.db2_version = '...'.
create view sysibm.sysversions as
select coalesce(nullif(current_setting('strovix.db2_version', true), ''), '11050800')::integer as versionnumber;

create view public.systables as select tabschema as table_schema, tabname as table_name from syscat.tables;

grant usage on schema sysibm, syscat to public;
grant select on all tables in schema syscat to public;
grant select on sysibm.sysdummy1, sysibm.sysversions, public.systables to public;
-- sysibm.sysschemata is granted to the main test user only (sample.sql), so a
-- user without it can be tested.
revoke all on sysibm.sysschemata from public;
